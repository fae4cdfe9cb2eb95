# python3 -m zelvo is zelvo-cli: the same output, errors and exit status for the same
# command line, since both run the one parser of the runner library.
import subprocess

import pytest

from conftest import CLI, PYTHON


@pytest.mark.parametrize("args", [
    ["--seed", "42", "--cycles", "300", "--summary"],
    ["--seed", "7", "--cycles", "200", "--stats", "-", "--every", "50"],
    ["--cycles", "x"],                      # a bad value: status 2
    ["--seed", "1", "--load", "/nonexistent/file.txt"],  # a failed step: status 1
], ids=["summary", "stats", "bad-value", "missing-file"])
def test_same_as_the_runner(args):
    ours = subprocess.run([PYTHON, "-m", "zelvo", *args], capture_output=True, text=True)
    theirs = subprocess.run([CLI, *args], capture_output=True, text=True)
    assert (ours.returncode, ours.stdout, ours.stderr) == (theirs.returncode, theirs.stdout, theirs.stderr)


def test_help_lists_the_runner_options():
    ours = subprocess.run([PYTHON, "-m", "zelvo", "--help"], capture_output=True, text=True)
    assert ours.returncode == 0
    for option in ("--seed", "--cycles", "--summary", "--stats", "--terrain-png"):
        assert option in ours.stdout
