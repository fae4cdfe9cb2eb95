# Sweeps over many seeds on Dask distributed: one task a seed, each running one world
# in its worker, gathered in seed order, with summary.csv written as scripts/sweep
# writes it. The command that scripts/sweep runs on Dask is in sweep_dask.py.
"""Sweeps over many seeds on a Dask cluster (or a local one made for the call)."""
import contextlib
import json
import os
import sys
import threading
import uuid
import warnings

# The columns of summary.csv, as scripts/sweep writes them: the summary's readings,
# then how the run ended (status: completed, interrupted, script failed or failed) and
# the census with the run's births and deaths.
SUMMARY_COLUMNS = ["seed", "genetics0", "genetics1", "time", "day", "century", "number_beings", "max_beings",
                   "selected_being", "ratio_female", "ratio_male", "sample_cycles", "land_cells", "map_sum",
                   "weather_sum", "weather_total", "brain_sum", "errors", "script_loaded", "status", "cycles_asked",
                   "cycles_run", "ended", "females", "males", "births", "deaths", "mean_energy"]

SEED_MOST = 2**32 - 1


def status_of(summary):
    """How the run of a summary (a dict, or None for a run that left none) ended, as the
    column status says it: completed, interrupted, script failed or failed."""
    if summary is None:
        return "failed"
    if summary.get("ended") in ("SIGINT", "SIGTERM"):
        return "interrupted"
    if summary.get("script") is not None:
        return "script failed"
    return "completed"


def _row(seed, summary):
    """One row of summary.csv from a runner summary (a dict)."""
    row = {"seed": seed, "genetics0": summary["genetics"][0], "genetics1": summary["genetics"][1]}
    row.update({k: summary[k] for k in SUMMARY_COLUMNS[3:] if k in summary and k != "errors"})
    row["errors"] = "; ".join(summary["errors"])
    row["status"] = status_of(summary)
    out = {k: row[k] for k in SUMMARY_COLUMNS}
    out["params"] = summary["params"]  # the run's non-default parameters (not a column of summary.csv)
    return out


def _csv_cell(value):
    # As jq's @csv writes them: strings quoted with doubled quotes, booleans bare, a
    # whole number without its decimals, nothing for a missing value.
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, str):
        return '"' + value.replace('"', '""') + '"'
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value)


def write_summary_csv(path, rows):
    """Writes summary.csv: the header, then one line a row with the columns above. A seed
    that failed has its row too, of status failed, with why in the column errors."""
    lines = [",".join(SUMMARY_COLUMNS)]
    for row in rows:
        if row.get("failure") is not None:
            row = {"seed": row["seed"], "errors": row["failure"], "status": "failed"}
        lines.append(",".join(_csv_cell(row.get(k)) for k in SUMMARY_COLUMNS))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def incomplete_rows(rows):
    """The rows that are not complete runs, by status: {status: [seeds]}."""
    found = {}
    for row in rows:
        status = "failed" if row.get("failure") is not None else row.get("status", "completed")
        if status != "completed":
            found.setdefault(status, []).append(row["seed"])
    return found


def _say_incomplete(rows, who="sweep"):
    found = incomplete_rows(rows)
    if found:
        count = sum(len(seeds) for seeds in found.values())
        parts = "; ".join(f"{status}: seeds {', '.join(map(str, seeds))}" for status, seeds in found.items())
        print(f"{who}: {count} of {len(rows)} rows are not complete runs: {parts}; see the column status",
              file=sys.stderr)


def _shared_islands(rows):
    """Seeds whose worlds have one island (equal genetics), as scripts/sweep warns."""
    by_island = {}
    for row in rows:
        if row.get("failure") is None and "genetics0" in row:
            by_island.setdefault((row["genetics0"], row["genetics1"]), []).append(row["seed"])
    for (g0, g1), seeds in sorted(by_island.items(), key=lambda item: item[1]):
        if len(seeds) > 1:
            warnings.warn(f"seeds {', '.join(map(str, seeds))} share one island (genetics {g0}, {g1}): they are no "
                          "independent samples of islands; docs/experiments.md says how seeds map to islands",
                          stacklevel=3)


def _seed_task(seed, cycles, script, brain_mode, every, out, max_beings=None, options=None):
    """Runs one seed in a worker: its summary row (with "failure" None), or the row of a
    seed that failed, saying why. With `out`, writes out/seed-S/summary.json (and
    stats.csv with `every`) as zelvo-cli --summary (--stats) would. With `options`
    (zelvo-cli arguments), the seed is a run of the runner itself."""
    if options is not None:
        return _runner_task(seed, cycles, script, brain_mode, every, out, max_beings, options)
    import zelvo
    row = {"seed": seed, "failure": None}
    try:
        w = zelvo.World(seed=seed, threads=1, max_beings=max_beings)
        if brain_mode is not None:
            w.brain_mode = brain_mode
        if script is not None:
            w.load_script(script)
        header, stats, _, _ = w._run(cycles, every or 0)
        text = w._summary()
    except Exception as error:  # the seed's row says why; the other seeds go on
        row["failure"] = f"{type(error).__name__}: {error}"
        return row
    row.update(_row(seed, json.loads(text)))
    if every:
        row["series"] = (header, stats)
    if out is not None:
        folder = os.path.join(out, f"seed-{seed}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "summary.json"), "w") as f:
            f.write(text + "\n")
        if every:
            with open(os.path.join(folder, "stats.csv"), "w") as f:
                f.write("\n".join([header, *stats]) + "\n")
    return row


def _runner_task(seed, cycles, script, brain_mode, every, out, max_beings, options):
    """One seed as `python3 -m zelvo` (zelvo-cli) runs it, in out/seed-S (or a scratch
    folder), so that relative file options land there: summary.json its standard output,
    log.txt its standard error, as scripts/sweep lays them out."""
    import subprocess
    import tempfile
    import zelvo
    arguments = ["--seed", str(seed), "--cycles", str(cycles), "--summary"]
    if max_beings is not None:
        arguments += ["--max-beings", str(max_beings)]
    if script is not None:
        if not (isinstance(script, os.PathLike) or os.path.isfile(str(script))):
            raise ValueError("with options a script is given as the path of its file")
        arguments += ["--script", os.path.abspath(os.fspath(script))]
    if brain_mode is not None:
        arguments += ["--brain-mode", str(brain_mode)]
    if every:
        arguments += ["--stats", "stats.csv", "--every", str(every)]
    arguments += [str(a) for a in options]
    package = os.path.dirname(os.path.dirname(os.path.abspath(zelvo.__file__)))
    env = dict(os.environ, PYTHONPATH=package + os.pathsep + os.environ.get("PYTHONPATH", ""))
    with contextlib.ExitStack() as stack:
        if out is not None:
            folder = os.path.join(out, f"seed-{seed}")
            os.makedirs(folder, exist_ok=True)
        else:
            folder = stack.enter_context(tempfile.TemporaryDirectory(prefix=f"zelvo-seed-{seed}-"))
        with open(os.path.join(folder, "log.txt"), "w") as log:
            done = subprocess.run([sys.executable, "-m", "zelvo", *arguments], cwd=folder, stdout=subprocess.PIPE,
                                  stderr=log, env=env, text=True)
        if out is not None:
            with open(os.path.join(folder, "summary.json"), "w") as f:
                f.write(done.stdout)
        row = {"seed": seed, "failure": None}
        try:
            summary = json.loads(done.stdout) if done.stdout.strip() else None
        except ValueError:
            summary = None
        if summary is None:
            with open(os.path.join(folder, "log.txt")) as log:
                said = [line.strip() for line in log if line.strip()]
            row["failure"] = f"zelvo-cli ended with status {done.returncode}" + (f": {said[-1]}" if said else "")
            return row
        row.update(_row(seed, summary))
        if every:
            with open(os.path.join(folder, "stats.csv")) as f:
                lines = f.read().splitlines()
            row["series"] = (lines[0], lines[1:])
    return row


class _Progress:
    """The number of seeds done as a bar on a terminal or in a notebook; silent elsewhere
    or with progress=False (see _progress.py)."""

    def __init__(self, total, progress=None):
        from ._progress import Bar
        self.total, self.done = total, 0
        self.bar = Bar(total, "seeds", "sweep", progress)

    def step(self):
        self.done += 1
        self.bar.update(self.done)
        if self.done == self.total:
            self.bar.close()


def _local_client(workers=None):
    """A LocalCluster of single-threaded worker processes, one a usable core by default,
    whose scheduler, workers and dashboard listen on 127.0.0.1 only."""
    from distributed import Client, LocalCluster
    count = workers or len(os.sched_getaffinity(0))
    cluster = LocalCluster(n_workers=count, threads_per_worker=1, processes=True, host="127.0.0.1",
                           dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0")
    return Client(cluster), cluster


# Serialises the hiding of the main script below between threads that sweep at once.
_MAIN_LOCK = threading.Lock()


@contextlib.contextmanager
def _main_script_hidden():
    """While the local cluster's processes start (and restart), the main script's path is
    hidden from multiprocessing, so that they do not run the script again: a script that
    calls zelvo.sweep at its top level (without `if __name__ == "__main__":`) would
    otherwise start a cluster in every worker, for ever. The tasks are functions of this
    package, so the workers need nothing of the script."""
    main = sys.modules.get("__main__")
    path = getattr(main, "__file__", None)
    with _MAIN_LOCK:
        if path is not None and getattr(main, "__spec__", None) is None:
            del main.__file__
            try:
                yield
            finally:
                main.__file__ = path
        else:
            yield


def _gather(client, submit, seeds, progress=None):
    """Submits one task a seed and waits for them all: results by seed. Ctrl+C (or any
    other interruption) cancels what is outstanding and passes on, with the results
    done so far attached as `partial`; so does a lost scheduler (which cancels every
    task it held), as a zelvo.SweepError."""
    from concurrent.futures import CancelledError
    from distributed import as_completed
    from . import SweepError
    futures = {submit(seed): seed for seed in seeds}
    done = {}
    bar = _Progress(len(futures), progress)
    try:
        for future in as_completed(futures):
            seed = futures[future]
            try:
                done[seed] = future.result()
            except CancelledError:
                # Only the scheduler cancels a task here: it went away, and took every
                # task that was not finished with it.
                raise SweepError(f"the Dask scheduler was lost with {len(seeds) - len(done)} of {len(seeds)} seeds "
                                 f"unfinished (seed {seed} was cancelled); the finished seeds are kept") from None
            except Exception as error:  # a task Dask gave up on (workers lost more than `retries` times)
                done[seed] = {"seed": seed, "failure": f"{type(error).__name__}: {error}"}
            bar.step()
    except BaseException as interruption:
        bar.bar.close()
        if not isinstance(interruption, SweepError):  # a lost scheduler has nothing left to cancel
            client.cancel(list(futures))
        interruption.partial = done
        raise
    return done


def _check_arguments(seeds, cycles, max_beings, every, options):
    """The call's arguments, checked at once with plain messages: the seeds as ints."""
    import numbers
    if isinstance(cycles, bool) or not isinstance(cycles, numbers.Integral) or cycles < 0:
        raise ValueError(f"cycles must be a whole number of 0 or more, not {cycles!r}")
    if max_beings is not None and (isinstance(max_beings, bool) or not isinstance(max_beings, numbers.Integral)
                                   or not 8 <= max_beings <= 20000):
        raise ValueError(f"max_beings must be a whole number from 8 to 20000, not {max_beings!r}")
    if every is not None and (isinstance(every, bool) or not isinstance(every, numbers.Integral) or every < 0):
        raise ValueError(f"every must be a whole number of 0 or more, not {every!r}")
    if options is not None and (isinstance(options, (str, bytes)) or not all(isinstance(o, (str, int, os.PathLike))
                                                                             for o in options)):
        raise ValueError("options must be a list of zelvo-cli arguments, such as ['--brain-mode', 'fear']")
    checked = []
    for seed in seeds:
        if isinstance(seed, bool) or not isinstance(seed, numbers.Integral):
            raise ValueError(f"a seed must be a whole number, not {seed!r}")
        checked.append(int(seed))
    return checked


def _out_of_range(seed):
    return {"seed": seed, "failure": f"ValueError: seed {seed} is outside 0 to {SEED_MOST}"}


def sweep(seeds, cycles, script=None, brain_mode=None, every=None, client=None, out=None, retries=3,
          as_frame=None, max_beings=None, options=None, progress=None):
    """Runs one world a seed for `cycles` cycles on Dask and returns one row a seed, in
    the order of `seeds`: the summary's fields as in scripts/sweep's summary.csv (status
    says how the run ended: completed, interrupted, script failed or failed) and
    `failure` (None, or why the seed failed: a seed out of range, a script that does not
    compile, a file that cannot be read). `script` is a path or a script's text, read in
    the worker; `brain_mode` a name or number; `max_beings` the worlds' slots (8 to
    20000). With `every`, each row also holds `series`, the seed's time series (as
    World.run gives it). `options`, a list of zelvo-cli arguments (for example
    ['--param', ...] or ['--save', 'world.txt']), runs each seed as that runner command
    in out/seed-S (a scratch folder without `out`), as scripts/sweep does.

    `client` is a distributed.Client; without one a LocalCluster is made for the call,
    listening on 127.0.0.1 only, with one single-threaded worker process a usable core,
    and closed after it (a script may call sweep at its top level). A task whose worker
    dies is run again elsewhere (up to `retries` times); since a seed's run is
    deterministic the rows never depend on which worker ran what. With `out`, each
    seed's files go to out/seed-S/ (summary.json, stats.csv with `every`) and
    out/summary.csv gathers the rows that succeeded, also when the sweep is interrupted
    (Ctrl+C cancels the outstanding tasks and raises KeyboardInterrupt) or its scheduler
    is lost (zelvo.SweepError). Either exception holds the finished seeds' rows, in the
    order of `seeds`, as `rows`.
    Seeds that share one island are warned of, and the rows that are not complete runs
    are counted on standard error.

    A bar counts the seeds done in a notebook or on a terminal; `progress=False` keeps
    it silent, True shows it anywhere.

    The result is a pandas DataFrame when pandas is installed (as_frame None or True),
    else (or with as_frame=False) a list of dicts."""
    import zelvo
    seeds = _check_arguments(seeds, cycles, max_beings, every, options)
    options = None if options is None else [os.fspath(o) if isinstance(o, os.PathLike) else str(o) for o in options]
    if out is not None:
        out = os.path.abspath(out)
        os.makedirs(out, exist_ok=True)
    own = None
    hidden = contextlib.ExitStack()
    if client is None:
        hidden.enter_context(_main_script_hidden())
        try:
            client, own = _local_client()
        except BaseException:
            hidden.close()
            raise
    try:
        # Keys name the seed for Dask's dashboard; the token keeps calls apart.
        token = uuid.uuid4().hex

        def submit(seed):
            return client.submit(_seed_task, seed, cycles, script, brain_mode, every, out, max_beings, options,
                                 key=f"zelvo-seed-{seed}-{token}", retries=retries, pure=False)
        runnable = [s for s in seeds if 0 <= s <= SEED_MOST]
        try:
            done = _gather(client, submit, runnable, progress)
        except BaseException as interruption:
            partial = getattr(interruption, "partial", {})
            interruption.rows = [partial[s] for s in seeds if s in partial]
            if out is not None:
                write_summary_csv(os.path.join(out, "summary.csv"), interruption.rows)
            raise
    finally:
        if own is not None:
            client.close()
            own.close()
        hidden.close()
    rows = [done[s] if s in done else _out_of_range(s) for s in seeds]
    for row in rows:
        if "series" in row:
            header, stats = row["series"]
            row["series"] = zelvo.World._series(header, stats)
    if out is not None:
        write_summary_csv(os.path.join(out, "summary.csv"), rows)
    _shared_islands(rows)
    _say_incomplete(rows)
    if as_frame is False:
        return rows
    try:
        import pandas
    except ImportError:
        if as_frame:
            raise
        return rows
    return pandas.DataFrame(rows)
