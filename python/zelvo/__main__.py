# python3 -m zelvo: the headless runner's command line, parsed and run by the same code
# as zelvo-cli (the runner library linked into the package), with the same exit status;
# python3 -m zelvo experiment FILE --out DIR runs an experiment (zelvo.experiment).
# main() is also the console script zelvo-cli of a pip install.
import signal
import sys

from ._zelvo import _main


def main(program="zelvo-cli"):
    """Runs the runner's command line sys.argv[1:] and returns its exit status."""
    # Ctrl+C ends the run at once, as it ends zelvo-cli.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    return _main([program] + sys.argv[1:])


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "experiment":
        from ._experiment import main as experiment_main
        sys.exit(experiment_main(sys.argv[2:]))
    sys.exit(main("python3 -m zelvo"))
