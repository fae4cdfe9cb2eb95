# packaging/pages.py on small fake runners: what it makes of a --help it has not seen
# (option groups, characters markdown would take for its own), and what it refuses
# (a line it cannot read, a word option the runner no longer has).
import gzip
import os
import stat
import subprocess
import sys

import pytest

SOURCE = os.environ["ZELVO_SOURCE_DIR"]
PAGES = os.path.join(SOURCE, "packaging", "pages.py")

HELP = """zelvo-cli: runs a test world. Steps come in order.
Usage: zelvo-cli [OPTIONS]

Options:
  -h,--help                   Print this help message and exit
  --seed S                    A seed; *not* a_name_with_underscores, <angle> [square] `tick` 2*3
  --load FILE                 A file
  --brain-mode MODE           fear, desire or normal
  --movie-view VIEW           both, terrain or map
  --out-dir DIR               A folder

Parameters:
  --param NAME=VALUE ...      Set a parameter
"""


def fake_runner(tmp_path, text):
    path = tmp_path / "zelvo-cli"
    (tmp_path / "help.txt").write_text(text)
    path.write_text("#!/bin/sh\ncat '%s'\n" % (tmp_path / "help.txt"))
    path.chmod(path.stat().st_mode | stat.S_IEXEC)
    return str(path)


def pages(*args):
    return subprocess.run([sys.executable, PAGES, *args], capture_output=True, text=True)


def shown(page):
    with gzip.open(page, "rt") as f:
        source = f.read()
    out = subprocess.run(["man", "-l", "-"], input=source, capture_output=True, text=True,
                         env={**os.environ, "MANWIDTH": "200", "MAN_KEEP_FORMATTING": ""})
    assert out.returncode == 0, out.stderr
    return out.stdout


def test_the_page_holds_every_option_with_its_text_as_written(tmp_path):
    runner = fake_runner(tmp_path, HELP)
    page = tmp_path / "zelvo-cli.1.gz"
    made = pages("man", "zelvo-cli", str(page), "--version", "9.9", "--runner", runner)
    assert made.returncode == 0, made.stderr
    text = shown(str(page))
    assert "zelvo-cli - runs a test world" in text
    assert "A seed; *not* a_name_with_underscores, <angle> [square] `tick` 2*3" in text
    for option in ("--seed S", "--load FILE", "--param NAME=VALUE ...", "-h, --help"):
        assert option in text
    # The group's heading stands above its options.
    assert text.index("Parameters") < text.index("--param")
    assert text.index("--out-dir") < text.index("Parameters")


def test_the_completions_know_every_option(tmp_path):
    runner = fake_runner(tmp_path, HELP)
    bash, zsh = tmp_path / "bash", tmp_path / "zsh"
    made = pages("completion", "--runner", runner, "--bash", str(bash), "--zsh", str(zsh))
    assert made.returncode == 0, made.stderr
    words = bash.read_text()
    for option in ("--seed", "--load", "--out-dir", "--param", "--help"):
        assert option in words and option in zsh.read_text()
    # The case patterns of bash's function: which options complete files, which folders.
    cases = {line.split(")")[1].strip(): line.split(")")[0].strip().split("|")
             for line in words.splitlines() if ") _filedir" in line}
    assert cases["_filedir; return ;;"] == ["--load"]
    assert cases["_filedir -d; return ;;"] == ["--out-dir"]
    assert subprocess.run(["bash", "-n", str(bash)]).returncode == 0
    if subprocess.run(["sh", "-c", "command -v zsh"], capture_output=True).returncode == 0:
        assert subprocess.run(["zsh", "-n", str(zsh)]).returncode == 0


@pytest.mark.parametrize("text, says", [
    (HELP + "garbage line without indent\n", "cannot read this line"),
    (HELP.replace("  --brain-mode MODE           fear, desire or normal\n", ""), "no longer has --brain-mode"),
    ("zelvo-cli: x.\nUsage: zelvo-cli\n\nOptions:\n", "lists no options"),
], ids=["unreadable-line", "lost-word-option", "no-options"])
def test_a_help_it_cannot_follow_is_refused(tmp_path, text, says):
    runner = fake_runner(tmp_path, text)
    made = pages("completion", "--runner", runner, "--bash", str(tmp_path / "b"), "--zsh", str(tmp_path / "z"))
    assert made.returncode != 0
    assert says in made.stderr
    assert not (tmp_path / "b").exists()
