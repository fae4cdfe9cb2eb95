# The edges of a sweep: a script path that names no file is told as a missing file,
# not compiled as a script's text; and a sweep whose Dask scheduler is killed while
# seeds are still running raises SweepError (instead of handing back rows of cancelled
# tasks), the rows of the seeds that finished kept in the exception and in
# summary.csv, each of them the runner's row. The scheduler and worker are started here
# on localhost and ended by their PIDs.
import csv
import os
import signal
import threading
import time

import pytest

from conftest import cli_summary
from test_sweep import end, start, start_worker, wait_for_workers

distributed = pytest.importorskip("distributed")


def test_a_missing_script_and_a_lost_scheduler(zelvo, tmp_path):
    scheduler_file = str(tmp_path / "scheduler.json")
    scheduler = start("distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                      "--scheduler-file", scheduler_file)
    worker = client = None
    try:
        deadline = time.monotonic() + 60
        while not os.path.exists(scheduler_file):
            assert time.monotonic() < deadline, "the scheduler did not start"
            time.sleep(0.1)
        worker = start_worker(scheduler_file)
        client = distributed.Client(scheduler_file=scheduler_file)
        wait_for_workers(client, 1)
        # A str naming no file is a path, as a pathlib.Path is.
        for script in (str(tmp_path / "missing.zs"), "missing.zs"):
            missing = zelvo.sweep([1, 2], 10, script=script, client=client, as_frame=False)
            assert all(r["failure"].startswith("FileNotFoundError") and "missing.zs" in r["failure"]
                       for r in missing), missing
        seeds, cycles, out = [5, 1, 4, 2, 6, 3, 7, 8], 2000, tmp_path / "runs"
        outcome = {}

        def sweep():
            try:
                outcome["rows"] = zelvo.sweep(seeds, cycles, client=client, out=out, retries=0, as_frame=False)
            except BaseException as error:  # noqa: B902 (the test looks at whatever came)
                outcome["error"] = error
        runner = threading.Thread(target=sweep)
        runner.start()
        # One worker runs the seeds one after another: when the third seed's folder is
        # there the first two are done, and a moment later their rows reached the client.
        deadline = time.monotonic() + 120
        while len(list(out.glob("seed-*/summary.json"))) < 3 and time.monotonic() < deadline:
            time.sleep(0.02)
        time.sleep(2)
        os.kill(scheduler.pid, signal.SIGKILL)
        runner.join(timeout=120)
        assert not runner.is_alive(), "the sweep did not end after its scheduler was lost"
    finally:
        if client is not None:
            try:
                client.close(timeout=10)
            except TimeoutError:
                pass  # a client whose scheduler was killed can wait for it past any timeout: not the sweep's doing
        if worker is not None:
            end(worker)
        end(scheduler)
    error = outcome.get("error")
    assert isinstance(error, zelvo.SweepError), outcome
    assert "scheduler was lost" in str(error)
    rows = error.rows
    assert 1 <= len(rows) < len(seeds)
    finished = [r["seed"] for r in rows]
    assert finished == [s for s in seeds if s in finished]  # in the order of the seeds
    assert all(r["failure"] is None for r in rows)
    row = dict(rows[0])
    expected = cli_summary("--seed", row["seed"], "--cycles", cycles)
    assert (row["number_beings"], row["brain_sum"]) == (expected["number_beings"], expected["brain_sum"])
    with open(out / "summary.csv") as f:
        assert [int(r["seed"]) for r in csv.DictReader(f)] == finished
    assert all((out / f"seed-{s}" / "summary.json").exists() for s in finished)
