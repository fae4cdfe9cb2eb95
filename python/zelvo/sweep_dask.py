# python3 -m zelvo.sweep_dask: the Dask path of scripts/sweep. Each seed's zelvo-cli
# command runs as a task in a worker, in OUT/seed-S as the GNU parallel path runs it;
# scripts/sweep then gathers summary.csv the same way for both.
"""Runs zelvo-cli commands for many seeds as Dask tasks (used by scripts/sweep)."""
import argparse
import os
import subprocess
import sys
import uuid

from ._sweep import _gather, _local_client


def _command_task(seed, out, cli, arguments):
    """Runs zelvo-cli for one seed in out/seed-S as scripts/sweep's GNU parallel path
    does: summary.json its standard output, log.txt its standard error."""
    folder = os.path.join(out, f"seed-{seed}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "summary.json"), "w") as stdout, \
            open(os.path.join(folder, "log.txt"), "w") as stderr:
        return subprocess.run([cli, "--seed", str(seed), "--summary", *arguments], cwd=folder, stdout=stdout,
                              stderr=stderr).returncode


def main(argv=None):
    """python3 -m zelvo.sweep_dask --scheduler ADDRESS|local:N --out D --cli PATH SEED... -- ARGS:
    the seeds' runner commands as Dask tasks; exits non-zero when a run failed. The
    gathering of summary.csv is left to scripts/sweep, as for GNU parallel."""
    parser = argparse.ArgumentParser(prog="python3 -m zelvo.sweep_dask")
    parser.add_argument("--scheduler", required=True, help="tcp://host:8786, or local:N for N local workers")
    parser.add_argument("--out", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--retries", type=int, default=3)
    parser.add_argument("seeds", nargs="+", type=int)
    argv = sys.argv[1:] if argv is None else argv
    split = argv.index("--") if "--" in argv else len(argv)
    options, arguments = parser.parse_args(argv[:split]), argv[split + 1:]
    from distributed import Client
    own = None
    if options.scheduler.startswith("local:"):
        client, own = _local_client(int(options.scheduler[len("local:"):]))
    else:
        client = Client(options.scheduler)
    out = os.path.abspath(options.out)
    try:
        # Keys name the seed for Dask's dashboard; the token keeps calls apart.
        token = uuid.uuid4().hex

        def submit(seed):
            return client.submit(_command_task, seed, out, os.path.abspath(options.cli), arguments,
                                 key=f"zelvo-run-{seed}-{token}", retries=options.retries, pure=False)
        done = _gather(client, submit, options.seeds)
    finally:
        client.close()
        if own is not None:
            own.close()
    failed = [s for s in options.seeds if done[s] != 0]
    for s in failed:
        print(f"sweep: seed {s} failed ({done[s]})", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
