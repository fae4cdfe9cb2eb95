# Experiments: the grid of runs with deterministic names, results.csv, skipping complete
# runs and resuming cut-short ones from their checkpoints to the unbroken results, SIGTERM
# leaving only complete or resumable runs, and mistakes in the file said in one line.
import csv
import os
import re
import signal
import subprocess
import sys
import time

import pytest

import zelvo
from conftest import PYTHON

EXPERIMENT = """\
cycles = 1200
seeds = ["3-4"]
every = 200
checkpoint_every = 400
[factors]
meal_energy = [120, 480]
[outputs]
events = true
"""
NAMES = ["meal_energy-120_seed-3", "meal_energy-120_seed-4", "meal_energy-480_seed-3", "meal_energy-480_seed-4"]


def files_of(folder):
    """Every file under `folder` by its relative path, with its bytes."""
    out = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            out[os.path.relpath(path, folder)] = open(path, "rb").read()
    return out


@pytest.fixture(scope="module")
def unbroken(tmp_path_factory):
    folder = tmp_path_factory.mktemp("unbroken")
    (folder / "e.toml").write_text(EXPERIMENT)
    table = zelvo.experiment(folder / "e.toml", out=folder / "out")
    return folder, table


def test_the_grid_and_its_results(unbroken):
    folder, table = unbroken
    assert list(table["run"]) == NAMES
    assert list(table["seed"]) == [3, 4, 3, 4]
    assert list(table["meal_energy"]) == [120, 120, 480, 480]
    assert set(table["status"]) == {"complete"}
    assert set(table["cycles_run"]) == {1200}
    for column in ("females", "males", "births", "deaths", "mean_energy", "number_beings", "params"):
        assert column in table.columns
    assert list(table["params"]) == ["meal_energy=120"] * 2 + ["meal_energy=480"] * 2
    assert (table["females"] + table["males"] == table["number_beings"]).all()
    with open(folder / "out/results.csv") as f:
        assert len(list(csv.DictReader(f))) == 4
    for name in NAMES:
        run = folder / "out/runs" / name
        assert sorted(os.listdir(run)) == ["events.csv", "result.json", "stats.csv", "summary.json"]
        rows = (run / "stats.csv").read_text().splitlines()
        assert [r.split(",")[0] for r in rows[1:]] == ["0", "200", "400", "600", "800", "1000", "1200"]
        births = sum(int(r.split(",")[7]) for r in rows[1:])
        assert births == int(table.set_index("run").loc[name, "births"])


def test_a_run_is_the_world_run_alone(unbroken):
    folder, table = unbroken
    w = zelvo.World(seed=4, params={"meal_energy": 480})
    series = w.run(1200, every=200)
    assert w.summary() == __import__("json").loads((folder / "out/runs/meal_energy-480_seed-4/summary.json").read_text())
    assert list(series["beings"]) == [int(r.split(",")[4]) for r in
                                     (folder / "out/runs/meal_energy-480_seed-4/stats.csv").read_text().splitlines()[1:]]


@pytest.mark.parametrize("progress", [True, False])
def test_a_bar_of_the_runs_or_a_line_a_run(unbroken, capfd, tmp_path, progress):
    folder, table = unbroken
    # Again into the unbroken folder: every run is complete and skipped, so the bar (or
    # the lines) count them all and the table is the same.
    again = zelvo.experiment(folder / "e.toml", out=folder / "out", progress=progress)
    err = capfd.readouterr().err
    assert again.equals(table)
    if progress:
        assert "4/4" in err and "complete" not in err, err
    else:
        assert err.splitlines() == [f"experiment: {k + 1}/4 {name}: complete" for k, name in enumerate(NAMES)]


def test_killed_and_started_again_gives_the_unbroken_results(unbroken, tmp_path):
    folder, _ = unbroken
    (tmp_path / "e.toml").write_text(EXPERIMENT)
    command = [PYTHON, "-m", "zelvo", "experiment", str(tmp_path / "e.toml"), "--out", str(tmp_path / "out")]
    process = subprocess.Popen(command, stderr=subprocess.PIPE, text=True)
    second = tmp_path / "out/runs" / NAMES[1]
    deadline = time.time() + 300
    # Stopped while the second run is under way: the first complete, the second cut short
    # once its first resume point is whole (its progress file is written beside it under
    # a temporary name first, which a stop may catch half done).
    while not (second.is_dir() and any(re.fullmatch(r"progress-\d+\.json", n) for n in os.listdir(second))):
        assert process.poll() is None, process.stderr.read()
        assert time.time() < deadline
        time.sleep(0.05)
    process.send_signal(signal.SIGTERM)
    _, err = process.communicate(timeout=120)
    assert process.returncode == 143, err
    assert "running it again goes on" in err
    # Only complete or resumable runs, and no temporary file.
    for name in os.listdir(tmp_path / "out/runs"):
        files = files_of(tmp_path / "out/runs" / name)
        assert not any(".tmp" in path for path in files), files.keys()
        complete = "result.json" in files
        resumable = any(p.startswith("progress-") for p in files) and any(p.startswith("checkpoints/") for p in files)
        assert complete or resumable or not files, (name, sorted(files))
    with open(tmp_path / "out/results.csv") as f:
        statuses = [row["status"] for row in csv.DictReader(f)]
    assert statuses[0] == "complete" and "incomplete" in statuses
    done = subprocess.run(command, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert files_of(tmp_path / "out") == files_of(folder / "out")


@pytest.mark.parametrize("text, says", [
    ("seeds = [1]\n", "cycles is needed"),
    ("cycles = 10\nseeds = [1]\n[factors]\nmeal_enrgy = [1]\n", "unknown parameter 'meal_enrgy' (did you mean meal_energy?)"),
    ("cycles = 10\nseeds = [1]\n[factors]\nmeal_energy = [5000]\n", "takes a whole number in 0 .. 1023"),
    ("cycles = 10\nseeds = [1]\n[factors]\nmeal_energy = []\n", "needs a list of one or more levels"),
    ("cycles = 10\nseeds = [\"5-2\"]\n", "a range"),
    ("cycles = 10\nseed = [1]\n", "unknown key 'seed'"),
    ("cycles = 10\nevery = 3\ncheckpoint_every = 10\n", "a multiple of every"),
    ("cycles = 10\n[factors]\nscript = [\"none.zs\"]\n", "is not a script file"),
    ("cycles = \n", "e.toml"),
])
def test_mistakes_are_one_line_and_status_2(tmp_path, text, says):
    (tmp_path / "e.toml").write_text(text)
    done = subprocess.run([PYTHON, "-m", "zelvo", "experiment", str(tmp_path / "e.toml"), "--out", str(tmp_path / "o")],
                          capture_output=True, text=True)
    assert done.returncode == 2
    assert says in done.stderr
    assert done.stderr.count("\n") == 1, done.stderr


@pytest.mark.parametrize("scheduler", ["local:x", "local:0", "local:"])
def test_a_local_scheduler_without_a_count_is_one_line_and_status_2(tmp_path, scheduler):
    (tmp_path / "e.toml").write_text("cycles = 10\nseeds = [1]\n")
    done = subprocess.run([PYTHON, "-m", "zelvo", "experiment", str(tmp_path / "e.toml"), "--out", str(tmp_path / "o"),
                           "--scheduler", scheduler], capture_output=True, text=True)
    assert done.returncode == 2
    assert "local:N takes a number of workers" in done.stderr
    assert done.stderr.count("\n") == 1, done.stderr
    assert not (tmp_path / "o").exists()
