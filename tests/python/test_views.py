# The numpy views of a world's memory: equal to what the saved files and the summary
# say, read-only, tracking the world as it steps, alive as long as a view is held;
# and the pictures of render() equal to the runner's PNG files pixel for pixel.
import gc
import re
import xml.etree.ElementTree as ET

import numpy as np
import pytest

from conftest import cli, read_png

FLAGS = ["awake", "hungry", "swimming", "eating", "moving", "speaking", "reproducing"]


@pytest.fixture(scope="module")
def stepped():
    import zelvo
    w = zelvo.World(seed=21, threads=2)
    w.step(800)
    return w


def native_records(path):
    """The records of a native file: a list of (tag, {field: [numbers]})."""
    text = re.sub(r"/\*.*?\*/", "", path.read_text(), flags=re.S)
    text = re.sub(r"\s", "", text)
    records = []
    for tag, body in re.findall(r"(\w+)\{(.*?)\};", text):
        fields = dict(re.findall(r"(\w+)=([\d,]+);", body))
        records.append((tag, {k: [int(v) for v in value.split(",")] for k, value in fields.items()}))
    return records


def test_beings_and_clock_equal_the_native_file(stepped, tmp_path):
    stepped.save(tmp_path / "w.txt")
    records = native_records(tmp_path / "w.txt")
    land = dict(records)["lnd"]
    assert land["tim"] == [stepped.time] and land["dat"] == [stepped.day, stepped.century]
    assert land["gen"] == stepped.summary()["genetics"]
    saved = [fields for tag, fields in records if tag == "bng"]
    b = stepped.beings
    assert len(saved) == len(b) == stepped.population > 0
    for being, fields in zip(b, saved):
        assert [int(being["x"]), int(being["y"])] == fields["loc"]
        assert [int(being["facing"])] == fields["fac"] and [int(being["speed"])] == fields["spd"]
        assert [int(being["energy"])] == fields["nrg"] and [int(being["id_number"])] == fields["idn"]
        assert [int(being["date_of_birth"])] == fields["dob"] and [int(being["speak"])] == fields["spk"]
        assert being["seed"].tolist() == fields["rnd"] and being["brain_state"].tolist() == fields["brn"]


def test_states_and_sexes_equal_the_xml_export(zelvo, stepped, tmp_path):
    stepped.save_xml(tmp_path / "w.xml")
    exported = ET.parse(tmp_path / "w.xml").getroot().findall("being")
    b = stepped.beings
    assert [int(e.get("id")) for e in exported] == b["id_number"].tolist()
    assert [e.findtext("sex") == "female" for e in exported] == zelvo.female(b["id_number"]).tolist()
    for e, state in zip(exported, b["state"]):
        names = [s.text for s in e.findall("state")]
        expected = [name for bit, name in enumerate(FLAGS) if state & (1 << bit)] or ["asleep"]
        assert names == expected


def test_map_and_weather_equal_the_summary(stepped):
    s = stepped.summary()
    m, weather = stepped.map, stepped.weather
    assert m.shape == (256, 256) and m.dtype == np.uint8
    assert int(m.sum(dtype=np.int64)) == s["map_sum"] and int((m >= 128).sum()) == s["land_cells"]
    assert weather.shape == (128, 128) and weather.dtype == np.int32
    assert int(weather.sum(dtype=np.int64)) == s["weather_sum"]


def test_the_weather_is_indexed_like_the_map(zelvo):
    # The weather starts from the heights of each 2 x 2 block of cells and keeps their
    # pattern for a while: indexed [y, x] like the map, it matches the blocks better
    # than their transpose does.
    w = zelvo.World(seed=2, threads=2)
    blocks = w.map.astype(np.int64).reshape(128, 2, 128, 2).sum(axis=(1, 3))
    weather = w.weather.astype(np.int64)
    assert abs(np.corrcoef(blocks.ravel(), weather.ravel())[0, 1]) > abs(
        np.corrcoef(blocks.T.ravel(), weather.ravel())[0, 1])


def test_views_are_read_only_and_not_copies(zelvo):
    w = zelvo.World(seed=3, threads=2)
    views = [w.map, w.weather, w.beings, w.brain(0), w.brain(0, previous=True)]
    for v in views:
        assert not v.flags.writeable and not v.flags.owndata
        with pytest.raises(ValueError):
            v.flat[0] = 1
    assert np.shares_memory(w.map, w.map) and np.shares_memory(w.beings, w.beings)
    energy = w.beings["energy"]
    before = energy.copy()
    w.step(200)
    assert not np.array_equal(energy, before)  # the same memory, changed by the steps
    assert energy.tolist() == w.beings["energy"][:len(energy)].tolist()


def test_brains_are_the_world_brain_region(zelvo):
    # Before any birth or death the living slots' brain blocks are all the brain memory
    # in use, so their sum is the summary's brain check sum.
    w = zelvo.World(seed=7, threads=2)
    w.step(300)
    s = w.summary()
    total = sum(int(w.brain(i).sum(dtype=np.int64)) + int(w.brain(i, previous=True).sum(dtype=np.int64))
                for i in range(w.population))
    assert total == s["brain_sum"] > 0
    cube = w.brain(0)
    assert cube.shape == (32, 32, 32) and cube.dtype == np.uint8
    assert not np.array_equal(cube, w.brain(0, previous=True))
    with pytest.raises(IndexError):
        w.brain(w.population)


def test_the_previous_cube_is_the_current_one_of_the_step_before(zelvo):
    # The step's stimulus changes one cell of the current cube just before the step, so
    # the cube that was current and the one now previous differ in at most that cell,
    # and a view taken before the step shows the other cube after it.
    w = zelvo.World(seed=5, threads=2)
    w.step(3)
    view = w.brain(0)
    before = view.copy()
    w.step(1)
    assert np.count_nonzero(w.brain(0, previous=True) != before) <= 1
    assert not np.array_equal(w.brain(0), before)
    assert np.shares_memory(view, w.brain(0, previous=True))


def test_a_view_keeps_its_world_alive(zelvo):
    w = zelvo.World(seed=3, threads=2)
    expected = w.summary()["map_sum"]
    m = w.map
    del w
    gc.collect()
    assert int(m.sum(dtype=np.int64)) == expected


@pytest.mark.parametrize("weather", [True, False])
def test_render_equals_the_runner_pictures(zelvo, tmp_path, weather):
    w = zelvo.World(seed=305419896, threads=2)
    w.step(600)
    w.show_weather = weather
    terrain, island = w.render()
    options = [] if weather else ["--no-weather"]
    cli("--seed", 305419896, "--cycles", 600, "--terrain-png", tmp_path / "t.png", "--map-png", tmp_path / "m.png",
        *options)
    assert terrain.shape == (512, 512, 3) and island.shape == (256, 256, 3)
    assert np.array_equal(terrain, read_png(tmp_path / "t.png"))
    assert np.array_equal(island, read_png(tmp_path / "m.png"))
