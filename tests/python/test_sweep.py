# Sweeps on a real Dask scheduler and real worker processes, started here on localhost
# and ended by their PIDs: rows equal to zelvo-cli's runs, in seed order; a worker
# killed while its task runs without changing a row; failing seeds reported in their
# rows; and scripts/sweep's Dask path (and the Slurm example's gathering) giving the
# GNU parallel path's summary.csv.
import csv
import os
import signal
import subprocess
import sys
import threading
import time

import pytest

from conftest import CLI, SOURCE, cli, cli_summary

distributed = pytest.importorskip("distributed")


def start(*args):
    return subprocess.Popen([sys.executable, "-m", *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            env=os.environ)


def end(process):
    if process.poll() is None:
        os.kill(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.kill(process.pid, signal.SIGKILL)
            process.wait()


def start_worker(scheduler_file):
    return start("distributed.cli.dask_worker", "--scheduler-file", scheduler_file, "--nthreads", "1",
                 "--no-nanny", "--host", "127.0.0.1", "--no-dashboard")


def wait_for_workers(client, count):
    deadline = time.monotonic() + 60
    while len(client.scheduler_info()["workers"]) < count:
        assert time.monotonic() < deadline, "the workers did not join"
        time.sleep(0.1)


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    """A scheduler and three single-threaded worker processes; (client, scheduler file)."""
    folder = tmp_path_factory.mktemp("dask")
    scheduler_file = str(folder / "scheduler.json")
    processes = [start("distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                       "--scheduler-file", scheduler_file)]
    client = None
    try:
        deadline = time.monotonic() + 60
        while not os.path.exists(scheduler_file):
            assert time.monotonic() < deadline, "the scheduler did not start"
            time.sleep(0.1)
        processes += [start_worker(scheduler_file) for _ in range(3)]
        client = distributed.Client(scheduler_file=scheduler_file)
        wait_for_workers(client, 3)
        yield client, scheduler_file
    finally:
        if client is not None:
            client.close()
        for process in reversed(processes):
            end(process)


def expected_row(seed, cycles, *options):
    s = cli_summary("--seed", seed, "--cycles", cycles, *options)
    row = {"seed": seed, "genetics0": s["genetics"][0], "genetics1": s["genetics"][1]}
    row.update({k: v for k, v in s.items() if k not in ("genetics", "errors", "script")})
    row["errors"] = "; ".join(s["errors"])
    row["status"] = "completed" if s["script"] is None else "script failed"
    return row


def test_rows_equal_the_runner_in_seed_order(zelvo, cluster, tmp_path):
    client, _ = cluster
    seeds = [6, 2, 5, 1, 4, 3]
    rows = zelvo.sweep(seeds, 300, client=client, out=tmp_path, as_frame=False)
    assert [r["seed"] for r in rows] == seeds
    for row in rows:
        assert row.pop("failure") is None
        assert row == expected_row(row["seed"], 300)
    with open(tmp_path / "summary.csv") as f:
        gathered = list(csv.DictReader(f))
    assert [int(r["seed"]) for r in gathered] == seeds
    assert (tmp_path / "seed-5" / "summary.json").read_text() == \
        subprocess.run([CLI, "--seed", "5", "--cycles", "300", "--summary"], capture_output=True, text=True).stdout


def test_time_series_and_a_frame(zelvo, cluster):
    pandas = pytest.importorskip("pandas")
    client, _ = cluster
    frame = zelvo.sweep([3, 4], 200, every=100, client=client)
    assert isinstance(frame, pandas.DataFrame) and frame["seed"].tolist() == [3, 4]
    series = frame.loc[1, "series"]
    alone = zelvo.World(seed=4, threads=1).run(200, every=100)
    assert {k: v.tolist() for k, v in series.items()} == {k: v.tolist() for k, v in alone.items()}


def test_failing_seeds_say_why_in_their_rows(zelvo, cluster, tmp_path):
    client, _ = cluster
    rows = zelvo.sweep([1, 2**32, 3], 50, client=client, out=tmp_path, as_frame=False)
    assert rows[0]["failure"] is None and rows[2]["failure"] is None
    assert rows[1]["seed"] == 2**32 and rows[1]["failure"] == "ValueError: seed 4294967296 is outside 0 to 4294967295"
    with open(tmp_path / "summary.csv") as f:
        gathered = list(csv.DictReader(f))
    # Every seed has its row; the failed one is marked and says why.
    assert [(r["seed"], r["status"]) for r in gathered] == [("1", "completed"), ("4294967296", "failed"),
                                                            ("3", "completed")]
    assert gathered[1]["errors"].startswith("ValueError: seed 4294967296")
    bad = zelvo.sweep([1, 2], 50, script="function(being){ a = 70000; }", client=client, as_frame=False)
    assert all("ScriptError" in r["failure"] and "Number out of range" in r["failure"] for r in bad)
    missing = zelvo.sweep([1], 50, script=tmp_path / "missing.zs", client=client, as_frame=False)
    assert missing[0]["failure"].startswith("FileNotFoundError")


def test_a_killed_worker_changes_no_row(zelvo, cluster):
    client, scheduler_file = cluster
    extra = start_worker(scheduler_file)
    try:
        wait_for_workers(client, 4)
        pid_of = client.run(os.getpid)  # each worker's PID by its address
        seeds, cycles = list(range(11, 19)), 1500
        result = {}
        runner = threading.Thread(target=lambda: result.update(
            rows=zelvo.sweep(seeds, cycles, client=client, as_frame=False)))
        runner.start()
        killed = False
        deadline = time.monotonic() + 120
        while not killed and runner.is_alive() and time.monotonic() < deadline:
            for address, tasks in client.processing().items():
                if tasks and pid_of.get(address) == extra.pid:
                    os.kill(extra.pid, signal.SIGKILL)  # while its task runs
                    killed = True
            time.sleep(0.05)
        runner.join(timeout=300)
        assert killed, "the extra worker never ran a task"
    finally:
        end(extra)
    expected = []
    for seed in seeds:
        w = zelvo.World(seed=seed, threads=1)
        w.step(cycles)
        expected.append(w.summary())
    rows = result["rows"]
    assert [r["failure"] for r in rows] == [None] * len(seeds)
    assert [(r["number_beings"], r["brain_sum"], r["weather_sum"]) for r in rows] == \
        [(s["number_beings"], s["brain_sum"], s["weather_sum"]) for s in expected]


def test_scripts_sweep_on_the_scheduler_equals_gnu_parallel(cluster, tmp_path):
    _, scheduler_file = cluster
    import json
    address = json.load(open(scheduler_file))["address"]
    sweep = str(SOURCE / "scripts/sweep")
    common = ["--cli", CLI, "--seeds", "1-4,9", "--"]
    dask = subprocess.run([sweep, "--scheduler", address, "--out", tmp_path / "dask", *common, "--cycles", "200"],
                          capture_output=True, text=True)
    assert dask.returncode == 0, dask.stderr
    gnu = subprocess.run([sweep, "--out", tmp_path / "gnu", *common, "--cycles", "200"], capture_output=True, text=True)
    assert gnu.returncode == 0, gnu.stderr
    assert (tmp_path / "dask/summary.csv").read_text() == (tmp_path / "gnu/summary.csv").read_text()
    for seed in (1, 9):
        assert (tmp_path / f"dask/seed-{seed}/summary.json").read_text() == \
            (tmp_path / f"gnu/seed-{seed}/summary.json").read_text()
    # The Slurm example's gathering step, over the same folders, writes the same table.
    gather = subprocess.run([str(SOURCE / "examples/slurm/gather.sh"), tmp_path / "dask"], capture_output=True, text=True)
    assert gather.returncode == 0, gather.stderr
    assert (tmp_path / "dask/summary.csv").read_text() == (tmp_path / "gnu/summary.csv").read_text()


def test_bad_arguments_say_so_plainly(zelvo, cluster):
    client, _ = cluster
    for arguments, message in [(dict(seeds=[1.5], cycles=10), "a seed must be a whole number"),
                               (dict(seeds=[1], cycles=-1), "cycles must be a whole number"),
                               (dict(seeds=[1], cycles=10, max_beings=7), "max_beings must be a whole number from 8"),
                               (dict(seeds=[1], cycles=10, options="--brain-mode fear"), "options must be a list")]:
        with pytest.raises(ValueError, match=message):
            zelvo.sweep(client=client, **arguments)


def test_capacity_options_status_and_shared_islands(zelvo, cluster, tmp_path):
    client, _ = cluster
    # Seeds S and S + 512 share their island (docs/experiments.md, "Seeds and islands").
    with pytest.warns(UserWarning, match="seeds 1, 513 share one island"):
        rows = zelvo.sweep([1, 513], 100, client=client, max_beings=300, as_frame=False)
    assert [r["max_beings"] for r in rows] == [300, 300]
    assert rows[0] == {**expected_row(1, 100, "--max-beings", 300), "failure": None}
    # Runner options run each seed as that runner command, in its folder under out.
    through = zelvo.sweep([3], 300, client=client, out=tmp_path, options=["--brain-mode", "fear", "--save", "w.txt"],
                          as_frame=False)
    assert through == [{**expected_row(3, 300, "--brain-mode", "fear"), "failure": None}]
    cli("--seed", 3, "--cycles", 300, "--brain-mode", "fear", "--save", tmp_path / "alone.txt")
    assert (tmp_path / "seed-3" / "w.txt").read_text() == (tmp_path / "alone.txt").read_text()
    # A script that fails while running gives rows of status "script failed".
    failing = zelvo.sweep([2], 3, script="function(being){brain_value=300;}", client=client, as_frame=False)
    assert failing[0]["status"] == "script failed" and failing[0]["script_loaded"] is False


def test_a_top_level_sweep_without_a_client(tmp_path):
    # A script calling zelvo.sweep at its top level, as docs/experiments.md shows it: its
    # own local cluster of two workers (two cores) starts, answers and goes, and listens
    # on 127.0.0.1 only.
    script = tmp_path / "top.py"
    script.write_text(
        "import zelvo\n"
        "from zelvo._sweep import _local_client, _main_script_hidden\n"
        "rows = zelvo.sweep([4, 5], 60, as_frame=False)\n"
        "print([r['number_beings'] for r in rows], [r['failure'] for r in rows])\n"
        "with _main_script_hidden():\n"
        "    client, cluster = _local_client(1)\n"
        "addresses = [cluster.scheduler.address, cluster.dashboard_link]\n"
        "addresses += list(client.scheduler_info()['workers'])\n"
        "print(all('127.0.0.1' in a for a in addresses), addresses)\n"
        "client.close(); cluster.close()\n")
    done = subprocess.run(["taskset", "-c", "0,1", sys.executable, str(script)], capture_output=True, text=True,
                          timeout=300, env=os.environ)
    assert done.returncode == 0, done.stderr[-3000:]
    lines = done.stdout.splitlines()
    assert lines[0] == "[37, 37] [None, None]"
    assert lines[1].startswith("True"), lines[1]
    assert "RuntimeError" not in done.stderr


def test_scripts_sweep_runs_every_seed_and_marks_the_failures(tmp_path):
    sweep = str(SOURCE / "scripts/sweep")
    out = tmp_path / "runs"
    out.mkdir()
    (out / "seed-2").write_text("not a folder")  # seed 2's run cannot start
    done = subprocess.run([sweep, "--cli", CLI, "--seeds", "1-3", "--out", out, "--", "--cycles", "50"],
                          capture_output=True, text=True)
    assert done.returncode == 1
    with open(out / "summary.csv") as f:
        rows = list(csv.DictReader(f))
    assert [(r["seed"], r["status"]) for r in rows] == [("1", "completed"), ("2", "failed"), ("3", "completed")]
    assert rows[0]["cycles_run"] == "50" and rows[1]["cycles_run"] == ""
    assert "sweep: seed 2 ended with status" in done.stderr
    assert "sweep: 1 of 3 rows are not complete runs: failed: seeds 2;" in done.stderr
    # The Slurm example's gathering marks a run cut short by SIGTERM and a missing summary.
    summary = (out / "seed-3" / "summary.json").read_text().replace('"ended":"completed"', '"ended":"SIGTERM"')
    (out / "seed-3" / "summary.json").write_text(summary)
    gathered = subprocess.run([str(SOURCE / "examples/slurm/gather.sh"), out], capture_output=True, text=True)
    assert gathered.returncode == 1
    with open(out / "summary.csv") as f:
        assert [r["status"] for r in csv.DictReader(f)] == ["completed", "failed", "interrupted"]
    assert "gather: 2 of 3 rows are not complete runs:" in gathered.stderr
