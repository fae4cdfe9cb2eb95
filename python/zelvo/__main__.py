# python3 -m zelvo: the headless runner's command line, parsed and run by the same code
# as zelvo-cli (the runner library linked into the package), with the same exit status.
import signal
import sys

from ._zelvo import _main

# Ctrl+C ends the run at once, as it ends zelvo-cli.
signal.signal(signal.SIGINT, signal.SIG_DFL)
sys.exit(_main(["python3 -m zelvo"] + sys.argv[1:]))
