# Sweeps over many seeds on Dask distributed: one task a seed, each running one world
# in its worker, gathered in seed order, with summary.csv written as scripts/sweep
# writes it. The command that scripts/sweep runs on Dask is in sweep_dask.py.
"""Sweeps over many seeds on a Dask cluster (or a local one made for the call)."""
import json
import os
import sys
import uuid

# The columns of summary.csv, as scripts/sweep writes them.
SUMMARY_COLUMNS = ["seed", "genetics0", "genetics1", "time", "day", "century", "number_beings", "max_beings",
                   "selected_being", "ratio_female", "ratio_male", "sample_cycles", "land_cells", "map_sum",
                   "weather_sum", "weather_total", "brain_sum", "errors", "script_loaded"]


def _row(seed, summary):
    """One row of summary.csv from a runner summary (a dict)."""
    row = {"seed": seed, "genetics0": summary["genetics"][0], "genetics1": summary["genetics"][1]}
    row.update({k: summary[k] for k in SUMMARY_COLUMNS[3:] if k not in ("errors",)})
    row["errors"] = "; ".join(summary["errors"])
    return {k: row[k] for k in SUMMARY_COLUMNS}


def _csv_cell(value):
    # As jq's @csv writes them: strings quoted with doubled quotes, booleans bare.
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, str):
        return '"' + value.replace('"', '""') + '"'
    return str(value)


def write_summary_csv(path, rows):
    """Writes summary.csv: the header, then one line a row with the columns above."""
    lines = [",".join(SUMMARY_COLUMNS)]
    lines += [",".join(_csv_cell(row[k]) for k in SUMMARY_COLUMNS) for row in rows if row.get("failure") is None]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def _seed_task(seed, cycles, script, brain_mode, every, out):
    """Runs one seed in a worker: its summary row (with "failure" None), or the row of a
    seed that failed, saying why. With `out`, writes out/seed-S/summary.json (and
    stats.csv with `every`) as zelvo-cli --summary (--stats) would."""
    import zelvo
    row = {"seed": seed, "failure": None}
    try:
        w = zelvo.World(seed=seed, threads=1)
        if brain_mode is not None:
            w.brain_mode = brain_mode
        if script is not None:
            w.load_script(script)
        header, stats = w._run(cycles, every or 0)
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


class _Progress:
    """The number of seeds done on one line of a terminal; silent elsewhere."""

    def __init__(self, total):
        self.total, self.done = total, 0
        self.shown = sys.stderr.isatty()

    def step(self):
        self.done += 1
        if self.shown:
            filled = 30 * self.done // self.total
            sys.stderr.write(f"\r[{'#' * filled}{'.' * (30 - filled)}] {self.done}/{self.total} seeds")
            if self.done == self.total:
                sys.stderr.write("\n")
            sys.stderr.flush()


def _local_client(workers=None):
    """A LocalCluster of single-threaded worker processes, one a usable core by default."""
    from distributed import Client, LocalCluster
    count = workers or len(os.sched_getaffinity(0))
    cluster = LocalCluster(n_workers=count, threads_per_worker=1, processes=True, dashboard_address=None)
    return Client(cluster), cluster


def _gather(client, submit, seeds):
    """Submits one task a seed and waits for them all: results by seed. Ctrl+C (or any
    other interruption) cancels what is outstanding and passes on, with the results
    done so far attached as `partial`."""
    from distributed import as_completed
    futures = {submit(seed): seed for seed in seeds}
    done = {}
    progress = _Progress(len(futures))
    try:
        for future in as_completed(futures):
            seed = futures[future]
            try:
                done[seed] = future.result()
            except Exception as error:  # a task Dask gave up on (workers lost more than `retries` times)
                done[seed] = {"seed": seed, "failure": f"{type(error).__name__}: {error}"}
            progress.step()
    except BaseException as interruption:
        client.cancel(list(futures))
        interruption.partial = done
        raise
    return done


def sweep(seeds, cycles, script=None, brain_mode=None, every=None, client=None, out=None, retries=3,
          as_frame=None):
    """Runs one world a seed for `cycles` cycles on Dask and returns one row a seed, in
    the order of `seeds`: the summary's fields as in scripts/sweep's summary.csv and
    `failure` (None, or why the seed failed: a script that does not compile, a file
    that cannot be read). `script` is a path or a script's text, read in the worker;
    `brain_mode` a name or number. With `every`, each row also holds `series`, the
    seed's time series (as World.run gives it).

    `client` is a distributed.Client; without one a LocalCluster is made for the call
    with one single-threaded worker process a usable core, and closed after it. A task
    whose worker dies is run again elsewhere (up to `retries` times); since a seed's run
    is deterministic the rows never depend on which worker ran what. With `out`, each
    seed's files go to out/seed-S/ (summary.json, stats.csv with `every`) and
    out/summary.csv gathers the rows that succeeded, also when the sweep is interrupted
    (Ctrl+C cancels the outstanding tasks and raises KeyboardInterrupt).

    The result is a pandas DataFrame when pandas is installed (as_frame None or True),
    else (or with as_frame=False) a list of dicts."""
    import zelvo
    seeds = [int(s) for s in seeds]
    if out is not None:
        out = os.path.abspath(out)
        os.makedirs(out, exist_ok=True)
    own = None
    if client is None:
        client, own = _local_client()
    try:
        # Keys name the seed for Dask's dashboard; the token keeps calls apart.
        token = uuid.uuid4().hex

        def submit(seed):
            return client.submit(_seed_task, seed, cycles, script, brain_mode, every, out, key=f"zelvo-seed-{seed}-{token}",
                                 retries=retries, pure=False)
        try:
            done = _gather(client, submit, seeds)
        except BaseException as interruption:
            if out is not None:
                partial = getattr(interruption, "partial", {})
                write_summary_csv(os.path.join(out, "summary.csv"), [partial[s] for s in seeds if s in partial])
            raise
    finally:
        if own is not None:
            client.close()
            own.close()
    rows = [done[s] for s in seeds]
    for row in rows:
        if "series" in row:
            header, stats = row["series"]
            row["series"] = zelvo.World._series(header, stats)
    if out is not None:
        write_summary_csv(os.path.join(out, "summary.csv"), rows)
    if as_frame is False:
        return rows
    try:
        import pandas
    except ImportError:
        if as_frame:
            raise
        return rows
    return pandas.DataFrame(rows)
