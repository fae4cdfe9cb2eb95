# Births, deaths and meetings from Python: the same rows as zelvo-cli --events for the
# same run, in step with the time series' counts and the population, unchanged by a
# checkpoint between, and listening changes nothing of the run.
import csv
import io
import re

import numpy as np
import pytest

from conftest import cli, cli_summary

CYCLES = 300


@pytest.fixture(scope="module")
def aged(tmp_path_factory):
    """A start moved to day 100, where every being is old enough to be a mother, and
    every third being nearly out of energy: births, deaths and meetings in a few hundred
    cycles. Loaded into a world of seed 1."""
    folder = tmp_path_factory.mktemp("aged")
    cli("--seed", 305419896, "--cycles", 480, "--save", folder / "start.txt")
    text = (folder / "start.txt").read_text()
    assert "dat=0,0;" in text
    text = text.replace("dat=0,0;", "dat=100,0;")
    count = iter(range(1, 10 ** 6))
    text = re.sub(r"nrg=\d+;", lambda m: "nrg=120;" if next(count) % 3 == 0 else m.group(0), text)
    (folder / "aged.txt").write_text(text)
    return folder / "aged.txt"


def world(zelvo, path):
    w = zelvo.World(seed=1, threads=2)
    w.load(path)
    return w


def runner_events(*args):
    """The rows of zelvo-cli --events - after `args`."""
    return list(csv.DictReader(io.StringIO(cli(*args, "--events", "-").stdout)))


def assert_rows_equal(zelvo, events, rows):
    assert len(events["cycle"]) == len(rows)
    for name in rows[0] if rows else []:
        if name == "sex":
            assert np.where(zelvo.female(events["identity"]), "F", "M").tolist() == [r[name] for r in rows]
        elif name == "genes":
            digits = ["-".join(map(str, g)) for g in zelvo.genes(events["identity"])]
            assert digits == [r[name] for r in rows]
        elif name in ("event", "cause"):
            assert events[name].tolist() == [r[name] for r in rows], name
        else:
            assert events[name].tolist() == [int(r[name] or 0) for r in rows], name


@pytest.mark.parametrize("meetings", [False, True])
def test_events_equal_the_runner_events(zelvo, aged, meetings):
    events = world(zelvo, aged).events(CYCLES, meetings=meetings)
    rows = runner_events("--seed", 1, "--load", aged, "--cycles", CYCLES, *(["--meetings"] if meetings else []))
    kinds = {r["event"] for r in rows}
    assert kinds == ({"birth", "death", "meeting"} if meetings else {"birth", "death"})
    assert_rows_equal(zelvo, events, rows)
    assert set(events) == {r for r in rows[0] if r not in ("sex", "genes")}


def test_events_agree_with_the_series_and_change_nothing(zelvo, aged):
    listened = world(zelvo, aged)
    before = listened.population
    events = listened.events(CYCLES)
    series = world(zelvo, aged).run(CYCLES, every=50)
    births, deaths = (events["event"] == "birth").sum(), (events["event"] == "death").sum()
    assert (births, deaths) == (series["births"].sum(), series["deaths"].sum())
    assert before + births - deaths == listened.population
    assert np.all(np.diff(events["cycle"]) >= 0) and 1 <= events["cycle"].min() and events["cycle"].max() <= CYCLES
    born = events["event"] == "birth"
    assert np.all(events["serial"][born] > np.maximum(events["mother_serial"][born], events["father_serial"][born]))
    assert set(events["cause"][~born]) <= {"no_energy", "old_age"} and set(events["cause"][born]) == {""}
    assert listened.summary() == cli_summary("--seed", 1, "--load", aged, "--cycles", CYCLES)


def test_a_checkpoint_between_changes_no_event(zelvo, aged, tmp_path):
    whole = world(zelvo, aged).events(CYCLES)
    first = world(zelvo, aged)
    first.step(120)
    first.checkpoint(tmp_path / "aged.ckpt")
    tail = zelvo.World.resume(tmp_path / "aged.ckpt", threads=2).events(CYCLES - 120)
    later = whole["cycle"] > 120
    assert len(tail["cycle"]) > 0
    for name, column in whole.items():
        assert tail[name].tolist() == column[later].tolist(), name
    assert_rows_equal(zelvo, tail, runner_events("--resume", tmp_path / "aged.ckpt", "--cycles", CYCLES - 120))


def test_events_as_frame(zelvo, aged):
    pandas = pytest.importorskip("pandas")
    frame = world(zelvo, aged).events(CYCLES, as_frame=True)
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame.columns)[:3] == ["cycle", "event", "serial"]
    assert frame["serial"].dtype == np.int64
    deaths = frame[frame["event"] == "death"]
    assert len(deaths) > 0 and (deaths["mother_serial"] == 0).all()
    assert len(zelvo.World(seed=2, threads=2).events(0, as_frame=True)) == 0


def test_a_plain_read_csv_keeps_the_genes(aged, tmp_path):
    # Genes are text: a male's gene 0 (0, 1 or 2) leads and must survive pandas' guess
    # of the column's type; every row's genes agree with its identity code.
    pandas = pytest.importorskip("pandas")
    cli("--seed", 1, "--load", aged, "--cycles", CYCLES, "--events", tmp_path / "events.csv",
        "--lineage", tmp_path / "lineage.csv")
    for name in ("events.csv", "lineage.csv"):
        table = pandas.read_csv(tmp_path / name)
        assert table["genes"].dtype == object, name
        assert len(table) > 0
        males = table[table["sex"] == "M"]
        assert len(males) > 0 and all(g[0] in "012" for g in males["genes"])
        for identity, genes in zip(table["identity"], table["genes"]):
            assert genes == "-".join(str((identity >> (2 * g)) & 3) for g in range(8))
