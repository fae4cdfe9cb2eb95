# The model's parameters from Python: World(params=...), World.params, zelvo.parameters(),
# the same world as zelvo-cli --param gives, and parameters that travel with files and
# checkpoints.
import pytest

import zelvo
from conftest import SOURCE, cli_summary


def test_the_table_is_the_runners():
    table = zelvo.parameters()
    assert list(table.columns) == ["name", "default", "minimum", "maximum", "unit", "meaning"]
    row = table.set_index("name").loc["meal_energy"]
    assert (row["default"], row["minimum"], row["maximum"], row["unit"]) == (240, 0, 1023, "energy")
    assert (table["minimum"] <= table["default"]).all() and (table["default"] <= table["maximum"]).all()
    page = (SOURCE / "docs/parameters.md").read_text()
    for name in table["name"]:
        assert f"| `{name}` |" in page


def test_a_world_with_params_is_the_runners():
    w = zelvo.World(seed=7, params={"meal_energy": 480, "old_age": 40})
    w.step(1000)
    assert w.summary() == cli_summary("--seed", 7, "--cycles", 1000, "--param", "meal_energy=480",
                                      "--param", "old_age=40")
    assert w.summary()["params"] == {"meal_energy": 480, "old_age": 40}
    assert w.params["meal_energy"] == 480
    assert w.params["sleep_cost"] == 1
    assert len(w.params) == len(zelvo.parameters())
    with pytest.raises(TypeError):
        w.params["meal_energy"] = 3


@pytest.mark.parametrize("params, error, says", [
    ({"meal_enrgy": 3}, ValueError, "did you mean meal_energy"),
    ({"meal_energy": 1024}, ValueError, "must lie in 0 .. 1023"),
    ({"meal_energy": -1}, ValueError, "must lie in 0 .. 1023"),
    ({"meal_energy": 2 ** 40}, ValueError, "must lie in 0 .. 1023"),
    ({"meal_energy": 2 ** 70}, ValueError, "in 0 .. 1023, not \"1180591620717411303424\""),
    ({"meal_energy": 4.5}, TypeError, "whole number"),
    ({"meal_energy": "480"}, TypeError, "whole number"),
    ({"meal_energy": True}, TypeError, "whole number"),
])
def test_mistakes_are_refused(params, error, says):
    with pytest.raises(error, match=says):
        zelvo.World(seed=1, params=params)


def test_parameters_travel_with_checkpoints_and_files(tmp_path):
    w = zelvo.World(seed=7, params={"meal_energy": 480})
    w.step(600)
    w.checkpoint(tmp_path / "c.zck")
    w.save(tmp_path / "w.txt")
    resumed = zelvo.World.resume(tmp_path / "c.zck")
    assert resumed.params["meal_energy"] == 480
    kept = zelvo.World.resume(tmp_path / "c.zck", params={"meal_energy": 300})
    assert kept.params["meal_energy"] == 300
    w.step(600)
    resumed.step(600)
    assert resumed.summary() == w.summary()
    loaded = zelvo.World(seed=1)
    loaded.load(tmp_path / "w.txt")
    assert loaded.summary()["params"] == {"meal_energy": 480}
