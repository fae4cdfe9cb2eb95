# The guides cannot go stale: every Python block of docs/python.md runs, in order, in
# one namespace inside a scratch folder, and the pictures it saves are real PNG files.
import re

import pytest

from conftest import SOURCE


def blocks(path):
    return re.findall(r"```python\n(.*?)```", path.read_text(), flags=re.S)


def test_every_python_block_of_the_guide_runs(tmp_path, monkeypatch):
    pytest.importorskip("pandas")
    pytest.importorskip("matplotlib")
    monkeypatch.chdir(tmp_path)
    monkeypatch.setenv("MPLBACKEND", "Agg")
    code = blocks(SOURCE / "docs/python.md")
    assert len(code) >= 6
    namespace = {}
    for i, block in enumerate(code):
        exec(compile(block, f"docs/python.md block {i + 1}", "exec"), namespace)
    for picture in ("population.png", "brain_and_map.png"):
        assert (tmp_path / picture).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert sorted(namespace["runs"]["seed"].unique()) == list(range(1, 11))


def test_the_readme_line_runs():
    # The README's Python line, with this build's package on PYTHONPATH as it says.
    readme = (SOURCE / "README.md").read_text()
    line = re.search(r'PYTHONPATH=build-release/python /usr/bin/python3 -c "(.*?)"', readme).group(1)
    assert "import zelvo" in line
    exec(compile(line, "README.md", "exec"), {})
