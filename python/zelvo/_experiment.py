# Experiments: a TOML file (or a dict) naming the cycles, the seeds, the factors and their
# levels and the outputs; the full grid of runs, each in its own folder, in this process
# or as Dask tasks; results.csv with one row a run. A run checkpoints as it goes, so a
# run cut short goes on from its last checkpoint and ends with the files it would have
# had unbroken; a completed run is skipped when the experiment runs again.
"""Experiments over the model's parameters, scripts, brain modes and capacities."""
import contextlib
import itertools
import json
import os
import re
import signal
import sys
import tomllib

from . import _progress, _zelvo

# The factors besides the parameters, and what each level may be.
_OTHER_FACTORS = ("script", "brain_mode", "max_beings")
_TOP_KEYS = {"name", "cycles", "seeds", "repetitions", "first_seed", "every", "checkpoint_every", "factors",
             "params", "outputs"}
_OUTPUT_KEYS = {"stats", "events", "checkpoints"}
# results.csv: these columns, the factors' after `seed`, then the summary's keys (its
# `script` as script_failure, since a factor may be named script).
_RESULT_FIRST = ["run", "seed"]
_RESULT_AFTER = ["status", "cycles_run", "females", "males", "births", "deaths", "mean_energy"]
_SUMMARY_KEYS = ["genetics0", "genetics1", "time", "day", "century", "number_beings", "max_beings",
                 "selected_being", "ratio_female", "ratio_male", "sample_cycles", "land_cells", "map_sum",
                 "weather_sum", "weather_total", "brain_sum", "errors", "script_loaded", "cycles_asked", "ended",
                 "script_failure", "params"]


class ExperimentError(ValueError):
    """An experiment file or dict that does not describe an experiment; says what is wrong."""


def _seed_list(seeds):
    """Seeds from a list of whole numbers and "A-B" ranges (both ends included)."""
    if isinstance(seeds, (int, str)):
        seeds = [seeds]
    out = []
    for item in seeds:
        if isinstance(item, bool):
            raise ExperimentError(f"a seed is a whole number or a range \"A-B\", not {item!r}")
        if isinstance(item, int):
            out.append(item)
            continue
        match = re.fullmatch(r"\s*(\d+)\s*-\s*(\d+)\s*", str(item))
        if not match or int(match.group(1)) > int(match.group(2)):
            raise ExperimentError(f"a seed is a whole number or a range \"A-B\", not {item!r}")
        out.extend(range(int(match.group(1)), int(match.group(2)) + 1))
    for seed in out:
        if not 0 <= seed <= 4294967295:
            raise ExperimentError(f"seed {seed} is not in 0 .. 4294967295")
    if len(set(out)) != len(out):
        raise ExperimentError("a seed is named twice")
    return out


def _whole(design, key, least, default=None):
    value = design.get(key, default)
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, int) or value < least:
        raise ExperimentError(f"{key} is a whole number from {least} on, not {value!r}")
    return value


def _level_text(factor, level):
    """A level as it reads in a run's name: a script by its file's stem."""
    if factor == "script":
        return os.path.splitext(os.path.basename(str(level)))[0]
    return str(level)


def _name_part(text):
    return re.sub(r"[^A-Za-z0-9.+-]", "_", text)


class Experiment:
    """A checked experiment: its runs in grid order (factors as given, levels in order,
    seeds innermost), each with its deterministic name."""

    def __init__(self, design, base):
        unknown = set(design) - _TOP_KEYS
        if unknown:
            raise ExperimentError(f"unknown key {sorted(unknown)[0]!r} (the keys are {', '.join(sorted(_TOP_KEYS))})")
        self.name = str(design.get("name", "experiment"))
        self.cycles = _whole(design, "cycles", 1)
        if self.cycles is None:
            raise ExperimentError("cycles is needed: how many cycles each run lasts")
        if "seeds" in design and "repetitions" in design:
            raise ExperimentError("give seeds or repetitions, not both")
        if "seeds" in design:
            self.seeds = _seed_list(design["seeds"])
        else:
            first = _whole(design, "first_seed", 0, 1)
            self.seeds = list(range(first, first + _whole(design, "repetitions", 1, 1)))
        if not self.seeds:
            raise ExperimentError("seeds is empty")
        self.every = _whole(design, "every", 1)
        self.checkpoint_every = _whole(design, "checkpoint_every", 1)
        if self.every and self.checkpoint_every and self.checkpoint_every % self.every:
            raise ExperimentError(f"checkpoint_every ({self.checkpoint_every}) is to be a multiple of every "
                                  f"({self.every}), so that a resumed run has the rows of an unbroken one")
        outputs = design.get("outputs", {})
        if not isinstance(outputs, dict) or set(outputs) - _OUTPUT_KEYS:
            raise ExperimentError(f"outputs takes {', '.join(sorted(_OUTPUT_KEYS))} (true or false)")
        self.outputs = {key: bool(outputs.get(key, key == "stats" and self.every is not None)) for key in _OUTPUT_KEYS}
        if self.outputs["stats"] and not self.every:
            raise ExperimentError("outputs.stats needs every, the cycles between two rows")
        if self.outputs["checkpoints"] and not self.checkpoint_every:
            raise ExperimentError("outputs.checkpoints needs checkpoint_every")
        table = {row[0]: row for row in _zelvo._parameters()}
        self.params = dict(design.get("params", {}))
        for name, value in self.params.items():
            self._check_param(table, name, value, "params")
        factors = design.get("factors", {})
        if not isinstance(factors, dict):
            raise ExperimentError("factors is a table of name = [levels]")
        self.factors = {}
        for factor, levels in factors.items():
            if not isinstance(levels, list) or not levels:
                raise ExperimentError(f"factor {factor} needs a list of one or more levels")
            if len(set(map(str, levels))) != len(levels):
                raise ExperimentError(f"factor {factor} names a level twice")
            for level in levels:
                self._check_level(table, factor, level, base)
            self.factors[factor] = list(levels)
        self.base = base

    @staticmethod
    def _check_param(table, name, value, where):
        if name not in table:
            near = _zelvo._parameters_nearest(name)
            raise ExperimentError(f"{where}: unknown parameter {name!r}" + (f" (did you mean {near}?)" if near else ""))
        row = table[name]
        if isinstance(value, bool) or not isinstance(value, int) or not row[2] <= value <= row[3]:
            raise ExperimentError(f"{where}: parameter {name} takes a whole number in {row[2]} .. {row[3]}, "
                                  f"not {value!r}")

    def _check_level(self, table, factor, level, base):
        if factor == "script":
            if not isinstance(level, str) or not os.path.isfile(os.path.join(base, level)):
                raise ExperimentError(f"factor script: {level!r} is not a script file (paths are taken from "
                                      f"the experiment file's folder)")
        elif factor == "brain_mode":
            if level not in ("fear", "desire", "normal"):
                raise ExperimentError(f"factor brain_mode: the levels are fear, desire and normal, not {level!r}")
        elif factor == "max_beings":
            if isinstance(level, bool) or not isinstance(level, int) or not 8 <= level <= 20000:
                raise ExperimentError(f"factor max_beings: a level is 8 .. 20000, not {level!r}")
        else:
            if factor in self.params:
                raise ExperimentError(f"{factor} is both a factor and a fixed parameter")
            self._check_param(table, factor, level, f"factor {factor}")

    def runs(self):
        """The runs in grid order, each a dict: name, seed, levels (factor -> level)."""
        out = []
        names = list(self.factors)
        for combination in itertools.product(*(self.factors[f] for f in names)):
            levels = dict(zip(names, combination))
            stem = "_".join(_name_part(f"{f}-{_level_text(f, levels[f])}") for f in names)
            for seed in self.seeds:
                name = f"{stem}_seed-{seed}" if stem else f"seed-{seed}"
                out.append({"name": name, "seed": seed, "levels": levels})
        if len({r["name"] for r in out}) != len(out):
            raise ExperimentError("two runs would have the same name (two scripts of the same file name?)")
        return out

    def resume_every(self):
        """The cycles between a run's resume points: checkpoint_every, else about a tenth
        of the run, a multiple of every."""
        if self.checkpoint_every:
            return self.checkpoint_every
        step = max(1, -(-self.cycles // 10))
        if self.every:
            step = -(-step // self.every) * self.every
        return step

    def task(self, run, out):
        """What a worker needs to do one run."""
        levels = run["levels"]
        params = dict(self.params)
        params.update({k: v for k, v in levels.items() if k not in _OTHER_FACTORS})
        script = levels.get("script")
        return {"name": run["name"], "folder": os.path.join(out, "runs", run["name"]), "seed": run["seed"],
                "cycles": self.cycles, "every": self.every, "resume_every": self.resume_every(),
                "outputs": self.outputs, "params": params, "brain_mode": levels.get("brain_mode"),
                "max_beings": levels.get("max_beings"),
                "script": os.path.join(self.base, script) if script is not None else None}


def load(source):
    """An Experiment from a TOML file's path or from a dict (script paths then from the
    working folder). ExperimentError says what is wrong."""
    if isinstance(source, dict):
        return Experiment(source, os.getcwd())
    path = os.fspath(source)
    try:
        with open(path, "rb") as f:
            design = tomllib.load(f)
    except tomllib.TOMLDecodeError as error:
        raise ExperimentError(f"{path}: {error}") from None
    try:
        return Experiment(design, os.path.dirname(os.path.abspath(path)))
    except ExperimentError as error:
        raise ExperimentError(f"{path}: {error}") from None


def _write_atomic(path, text):
    """Replaces `path` with `text` at once: a temporary file beside it, then a rename."""
    temporary = f"{path}.tmp{os.getpid()}"
    try:
        with open(temporary, "w") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, path)
    finally:
        if os.path.exists(temporary):
            os.remove(temporary)


def _resume_point(folder):
    """The latest resume point of a run cut short: (cycle, stats rows, event rows), or
    None. A point counts only when its checkpoint is there too."""
    best = None
    for entry in os.listdir(folder) if os.path.isdir(folder) else []:
        match = re.fullmatch(r"progress-(\d+)\.json", entry)
        if match and os.path.exists(os.path.join(folder, "checkpoints", f"cycle-{match.group(1)}.zck")):
            cycle = int(match.group(1))
            if best is None or cycle > best:
                best = cycle
    if best is None:
        return None
    with open(os.path.join(folder, f"progress-{best}.json")) as f:
        state = json.load(f)
    return best, state["stats"], state["events"]


def _row_of(task, summary, census, stats_header, stats_rows, status, cycles_run):
    """The results row of one run."""
    columns = stats_header.split(",")
    births = sum(int(r.split(",")[columns.index("births")]) for r in stats_rows[1:])
    deaths = sum(int(r.split(",")[columns.index("deaths")]) for r in stats_rows[1:])
    beings = census["beings"]
    row = {"run": task["name"], "seed": task["seed"], "status": status, "cycles_run": cycles_run,
           "females": census["females"], "males": census["males"], "births": births, "deaths": deaths,
           "mean_energy": round(census["energy_sum"] / beings, 2) if beings else 0.0}
    row["genetics0"], row["genetics1"] = summary["genetics"]
    for key in _SUMMARY_KEYS[2:-2]:
        row[key] = summary[key]
    row["errors"] = "; ".join(summary["errors"])
    # A dropped script's failure as the summary's JSON object, empty when none failed.
    row["script_failure"] = json.dumps(summary["script"]) if summary["script"] is not None else ""
    row["params"] = ";".join(f"{k}={v}" for k, v in summary["params"].items())
    return row


def run_task(task):
    """Does one run in its folder (a worker's task): skips a completed one, goes on from
    the last resume point of one cut short, and returns its results row."""
    import zelvo
    folder = task["folder"]
    done_path = os.path.join(folder, "result.json")
    if os.path.exists(done_path):
        with open(done_path) as f:
            return json.load(f)
    os.makedirs(os.path.join(folder, "checkpoints"), exist_ok=True)
    events = task["outputs"]["events"]
    every = task["every"] or task["resume_every"]
    point = _resume_point(folder)
    try:
        if point is None:
            done, rows, event_rows = 0, None, []
            w = zelvo.World(seed=task["seed"], threads=1, max_beings=task["max_beings"], params=task["params"])
            if task["brain_mode"] is not None:
                w.brain_mode = task["brain_mode"]
            if task["script"] is not None:
                w.load_script(os.fspath(task["script"]))
        else:
            done, rows, event_rows = point
            w = zelvo.World.resume(os.path.join(folder, "checkpoints", f"cycle-{done}.zck"), threads=1)
    except (zelvo.ZelvoError, OSError, ValueError) as error:
        row = {"run": task["name"], "seed": task["seed"], "status": "failed", "cycles_run": 0,
               "failure": f"{type(error).__name__}: {error}"}
        _write_atomic(done_path, json.dumps(row) + "\n")
        return row
    header = None
    step = task["resume_every"]
    while done < task["cycles"]:
        n = min(step - done % step, task["cycles"] - done)
        header, more, _, more_events = w._run(n, every, events, False)
        if rows is None:
            rows = []
        else:
            more = more[1:]  # the row at the resume point is the last one already kept
        rows += [f"{int(r.split(',', 1)[0]) + done},{r.split(',', 1)[1]}" for r in more]
        event_rows += more_events or []
        done += n
        if done < task["cycles"] or task["outputs"]["checkpoints"]:
            w.checkpoint(os.path.join(folder, "checkpoints", f"cycle-{done}.zck"))
        if done < task["cycles"]:
            _write_atomic(os.path.join(folder, f"progress-{done}.json"),
                          json.dumps({"stats": rows, "events": event_rows}))
            _prune(folder, done, task)
    header = header or zelvo.World(seed=0, max_beings=8)._run(0, 0)[0]
    if task["outputs"]["stats"]:
        _write_atomic(os.path.join(folder, "stats.csv"), "\n".join([header, *rows]) + "\n")
    if events:
        _write_atomic(os.path.join(folder, "events.csv"), "\n".join([_zelvo._World._events_header(), *event_rows]) + "\n")
    summary = w.summary()
    _write_atomic(os.path.join(folder, "summary.json"), json.dumps(summary) + "\n")
    row = _row_of(task, summary, w.census(), header, rows, "complete", done)
    _write_atomic(done_path, json.dumps(row) + "\n")
    _prune(folder, None, task)
    return row


def _prune(folder, keep, task):
    """Removes the resume points before `keep` (all of them once the run is complete),
    and their checkpoints unless the experiment keeps checkpoints as outputs."""
    for entry in os.listdir(folder):
        match = re.fullmatch(r"progress-(\d+)\.json", entry)
        if match and (keep is None or int(match.group(1)) < keep):
            os.remove(os.path.join(folder, entry))
    if task["outputs"]["checkpoints"]:
        return
    checkpoints = os.path.join(folder, "checkpoints")
    for entry in os.listdir(checkpoints):
        match = re.fullmatch(r"cycle-(\d+)\.zck", entry)
        if match and (keep is None or int(match.group(1)) < keep):
            os.remove(os.path.join(checkpoints, entry))
    if keep is None and not os.listdir(checkpoints):
        os.rmdir(checkpoints)


def _cell(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float):
        return f"{value:.2f}"
    text = str(value)
    return '"' + text.replace('"', '""') + '"' if any(c in text for c in ',"\n') else text


def _columns(experiment):
    return _RESULT_FIRST + list(experiment.factors) + _RESULT_AFTER + _SUMMARY_KEYS + ["failure"]


def _results(experiment, runs, rows):
    """The results rows in grid order; a run without a row is 'incomplete', with the
    cycles its last resume point reached."""
    out = []
    for run in runs:
        row = dict(rows.get(run["name"]) or {})
        if not row:
            point = _resume_point(os.path.join(experiment.out, "runs", run["name"]))
            row = {"run": run["name"], "seed": run["seed"], "status": "incomplete",
                   "cycles_run": point[0] if point else 0}
        for factor, level in run["levels"].items():
            row[factor] = level
        row.setdefault("failure", "")
        out.append({key: row.get(key, "") for key in _columns(experiment)})
    return out


def _write_results(experiment, rows):
    columns = _columns(experiment)
    lines = [",".join(columns)] + [",".join(_cell(row[c]) for c in columns) for row in rows]
    _write_atomic(os.path.join(experiment.out, "results.csv"), "\n".join(lines) + "\n")


def experiment(source, out, client=None, scheduler=None, as_frame=None, progress=None):
    """Runs the full grid of an experiment (a TOML file's path or a dict) into `out`:
    out/runs/<run>/ holds each run's files and out/results.csv one row a run, which is
    also returned (a pandas DataFrame when pandas is there, as_frame None or True; else
    a list of dicts). Runs already complete in `out` are skipped; runs cut short go on
    from their last resume point, so that the results equal an unbroken experiment's.

    The runs go one after the other in this process, or as Dask tasks with `client` (a
    distributed.Client) or `scheduler` ("local:N" for N local worker processes, or the
    address of a scheduler, "tcp://HOST:PORT"). An interruption (Ctrl+C, SIGTERM) writes
    results.csv with the runs done so far and passes on. The runs done show as a progress
    bar in a notebook or on a terminal (``progress`` as for ``World.step``); without a bar
    each finished run is a line on standard error."""
    exp = load(source)
    workers = None
    if client is None and scheduler is not None and scheduler.startswith("local:"):
        workers = scheduler[len("local:"):]
        if not workers.isdigit() or int(workers) < 1:
            raise ExperimentError(f"scheduler {scheduler!r}: local:N takes a number of workers, 1 or more")
    exp.out = os.path.abspath(out)
    runs = exp.runs()
    os.makedirs(os.path.join(exp.out, "runs"), exist_ok=True)
    tasks = {run["name"]: exp.task(run, exp.out) for run in runs}
    rows = {}
    own = []  # the client and cluster this call made, closed in this order
    hidden = contextlib.ExitStack()
    bar = _progress.Bar(len(tasks), "runs", "experiment", progress)

    def finished(k, name):
        line = f"experiment: {k + 1}/{len(tasks)} {name}: {rows[name]['status']}"
        if bar.bar is None:
            print(line, file=sys.stderr)
        else:
            bar.update(k + 1)
    try:
        if client is None and scheduler is not None:
            from distributed import Client
            from ._sweep import _local_client, _main_script_hidden
            if workers is not None:
                # As for a sweep: the local workers must not run the main script again.
                hidden.enter_context(_main_script_hidden())
                client, cluster = _local_client(int(workers))
                own = [client, cluster]
            else:
                client = Client(scheduler)
                own = [client]
        if client is None:
            for k, name in enumerate(tasks):
                rows[name] = run_task(tasks[name])
                finished(k, name)
        else:
            from distributed import as_completed
            futures = {client.submit(run_task, tasks[name], key=f"zelvo-experiment-{name}", pure=False): name
                       for name in tasks}
            for k, future in enumerate(as_completed(futures)):
                name = futures[future]
                rows[name] = future.result()
                finished(k, name)
    finally:
        bar.close()
        # A second signal while results.csv is written would leave it half done: the
        # signals wait until it is whole.
        blocked = signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
        try:
            _write_results(exp, _results(exp, runs, rows))
        finally:
            signal.pthread_sigmask(signal.SIG_SETMASK, blocked)
        for made in own:
            made.close()
        hidden.close()
    table = _results(exp, runs, rows)
    if as_frame is False:
        return table
    try:
        import pandas
    except ImportError:
        if as_frame:
            raise
        return table
    return pandas.read_csv(os.path.join(exp.out, "results.csv"), keep_default_na=False)


def main(argv):
    """python3 -m zelvo experiment FILE --out DIR [--scheduler local:N|tcp://HOST:PORT]."""
    import argparse
    parser = argparse.ArgumentParser(prog="python3 -m zelvo experiment",
                                     description="Runs the grid of runs of an experiment file (TOML).")
    parser.add_argument("file")
    parser.add_argument("--out", required=True, help="the folder of results.csv and runs/")
    parser.add_argument("--scheduler", help="local:N for N local worker processes, or tcp://HOST:PORT; "
                                            "without it the runs go one after the other in this process")
    options = parser.parse_args(argv)

    def stop(number, frame):
        raise SystemExit(128 + number)
    signal.signal(signal.SIGTERM, stop)
    try:
        table = experiment(options.file, options.out, scheduler=options.scheduler, as_frame=False)
    except ExperimentError as error:
        print(f"python3 -m zelvo experiment: {error}", file=sys.stderr)
        return 2
    except (SystemExit, KeyboardInterrupt) as stopped:
        code = stopped.code if isinstance(stopped, SystemExit) else 130
        print(f"experiment: stopped; {os.path.join(options.out, 'results.csv')} has the runs done so far, and "
              f"running it again goes on", file=sys.stderr)
        return code
    failed = [row for row in table if row["status"] != "complete"]
    print(f"experiment: {len(table) - len(failed)} of {len(table)} runs complete; "
          f"{os.path.join(options.out, 'results.csv')}", file=sys.stderr)
    return 1 if failed else 0
