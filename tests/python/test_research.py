# The research additions of World: reporters in run, the series and the events of the same
# cycles in one call, each being's serial in the tables, and census's named figures.
import numpy as np
import pytest

import zelvo


def test_a_reporter_column_is_the_value_taken_by_hand():
    reported = zelvo.World(seed=5)
    series = reported.run(900, every=300, reporters={
        "energy_sum": lambda w: int(w.beings["energy"].astype(np.int64).sum()),
        "oldest": lambda w: int(w.serials.min()) if w.population else 0,
    })
    by_hand = zelvo.World(seed=5)
    energies, oldest = [], []
    for k in range(4):
        energies.append(int(by_hand.beings["energy"].astype(np.int64).sum()))
        oldest.append(int(by_hand.serials.min()))
        if k < 3:
            by_hand.step(300)
    assert list(series["energy_sum"]) == energies
    assert list(series["oldest"]) == oldest
    assert list(series["cycle"]) == [0, 300, 600, 900]
    # The runner's columns are those of a run without reporters.
    plain = zelvo.World(seed=5).run(900, every=300)
    for name, column in plain.items():
        assert list(series[name]) == list(column), name
    # A last row that does not fall on every: rows at 0, 400, 800 and 900.
    odd = zelvo.World(seed=5).run(900, every=400, reporters={"n": lambda w: w.population})
    assert list(odd["cycle"]) == [0, 400, 800, 900]
    assert list(odd["n"]) == list(odd["beings"])


def test_series_and_events_of_the_same_cycles():
    w = zelvo.World(seed=11)
    series, events = w.run(6000, every=1000, events=True, reporters={"n": lambda w: w.population})
    other = zelvo.World(seed=11)
    s2, e2 = other.run(6000, every=1000, events=True)
    assert list(series["beings"]) == list(s2["beings"])
    assert list(events["serial"]) == list(e2["serial"])
    births = (events["event"] == "birth").sum()
    deaths = (events["event"] == "death").sum()
    assert births == series["births"].sum() and deaths == series["deaths"].sum()
    alone = zelvo.World(seed=11).events(6000)
    assert list(alone["serial"]) == list(events["serial"])
    with pytest.raises(TypeError):
        w.run(10, reporters={"n": 3})


def test_serials_census_and_the_being_table():
    w = zelvo.World(seed=2)
    assert list(w.serials) == list(range(1, w.population + 1))
    table = w.being_table()
    assert list(table.columns)[0] == "serial"
    assert list(table["serial"]) == list(w.serials)
    c = w.census()
    assert c["energy_sum"] == int(w.beings["energy"].astype(np.int64).sum())
    assert c["mean_energy"] == pytest.approx(c["energy_sum"] / c["beings"])
    assert "energy" not in c


def test_a_run_with_reporters_has_one_bar_over_all_its_cycles(capfd):
    barred = zelvo.World(seed=5, threads=1).run(96, every=32, reporters={"n": lambda w: w.population}, progress=True)
    err = capfd.readouterr().err
    assert "96/96" in err and err.count("run") >= 1, err
    plain = zelvo.World(seed=5, threads=1).run(96, every=32, reporters={"n": lambda w: w.population}, progress=False)
    assert capfd.readouterr().err == ""
    assert all(list(barred[k]) == list(plain[k]) for k in plain)
