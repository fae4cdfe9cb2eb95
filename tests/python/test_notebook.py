# A world in a notebook: its pictures (_repr_png_, _repr_html_) equal to its views and
# changing nothing, progress bars where someone watches and silence elsewhere, and the
# example notebook run from a clean kernel, shortened, with no error and its pictures.
import base64
import re

import numpy as np
import pytest

from conftest import SOURCE, read_png

NOTEBOOK = SOURCE / "examples" / "notebooks" / "first-look.ipynb"


class Drawn:
    """A world's stand-in whose views are fixed random pixels (a real world's brain
    view turns at every frame drawn, so no two frames are alike)."""

    seed, cycles, day, time, population, capacity, brain_mode, script_loaded = 5, 200, 0, 200, 37, 151, "normal", False

    def __init__(self):
        pixels = np.random.default_rng(1).integers(0, 256, (512 * 512 + 256 * 256) * 3, dtype=np.uint8)
        self.terrain = pixels[:512 * 512 * 3].reshape(512, 512, 3)
        self.map = pixels[512 * 512 * 3:].reshape(256, 256, 3)

    def render(self):
        return self.terrain, self.map


def test_the_picture_is_both_views(zelvo, tmp_path):
    drawn = Drawn()
    picture = zelvo._notebook.views(drawn)
    assert picture.shape == (512, 768, 3)
    assert np.array_equal(picture[:, :512], drawn.terrain)
    assert np.array_equal(picture[:256, 512:], drawn.map)
    assert not picture[256:, 512:].any()  # black below the map
    (tmp_path / "w.png").write_bytes(zelvo._notebook.png(picture))
    assert np.array_equal(read_png(tmp_path / "w.png"), picture)
    # A real world's pictures are that of its views, the same size.
    w = zelvo.World(seed=5, threads=1)
    (tmp_path / "real.png").write_bytes(w._repr_png_())
    assert read_png(tmp_path / "real.png").shape == w.picture().shape == (512, 768, 3)


def test_the_html_holds_the_picture_and_the_state(zelvo, tmp_path):
    drawn = Drawn()
    html = zelvo._notebook.html(drawn)
    encoded = re.search(r"data:image/png;base64,([A-Za-z0-9+/=]+)", html).group(1)
    (tmp_path / "w.png").write_bytes(base64.b64decode(encoded))
    assert np.array_equal(read_png(tmp_path / "w.png"), zelvo._notebook.views(drawn))
    for fact in ("<td style='text-align:left'>5</td>", "37 of 151 slots", "normal", "none"):
        assert fact in html
    w = zelvo.World(seed=5, threads=1)
    assert f"{w.population} of {w.capacity} slots" in w._repr_html_()


def test_showing_a_world_changes_nothing(zelvo):
    shown, plain = zelvo.World(seed=9, threads=1), zelvo.World(seed=9, threads=1)
    for _ in range(3):
        shown.step(100, progress=False)
        shown._repr_html_()
        shown._repr_png_()
    plain.step(300, progress=False)
    assert shown.summary() == plain.summary()
    assert shown.lineage("csv") == plain.lineage("csv")


@pytest.mark.parametrize("progress,drawn", [(True, True), (False, False), (None, False)])
def test_a_bar_only_where_asked_or_watched(zelvo, capfd, progress, drawn):
    w = zelvo.World(seed=2, threads=1)
    w.step(64, progress=progress)  # under pytest standard error is no terminal
    w.run(32, every=16, progress=progress)
    err = capfd.readouterr().err
    assert ("64/64" in err and "32/32" in err) == drawn, err
    if not drawn:
        assert err == ""


def test_a_bar_changes_no_result(zelvo):
    barred, plain = zelvo.World(seed=4, threads=1), zelvo.World(seed=4, threads=1)
    a = barred.run(200, every=50, progress=True)
    b = plain.run(200, every=50, progress=False)
    assert all(np.array_equal(a[k], b[k]) for k in a)
    assert barred.events(100, progress=True)["serial"].tolist() == plain.events(100, progress=False)["serial"].tolist()
    assert barred.summary() == plain.summary()


def test_a_failing_progress_report_stops_the_step_and_frees_the_world(zelvo):
    w = zelvo.World(seed=4, threads=1)

    def report(done):
        if done >= 32:
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        zelvo._zelvo._World.step(w, 1000, report)
    assert w.cycles == 32  # stopped at the report, every SIGNAL_EVERY (16) cycles
    w.step(1, progress=False)
    assert w.cycles == 33


def run_notebook(nb, tmp_path, monkeypatch):
    """Runs `nb` in a fresh kernel whose files (connection, profile, font cache) go to
    the test's scratch folder, so that a clean machine with no home to write runs it."""
    nbclient = pytest.importorskip("nbclient")
    pytest.importorskip("ipykernel")
    for name in ("JUPYTER_RUNTIME_DIR", "IPYTHONDIR", "MPLCONFIGDIR"):
        monkeypatch.setenv(name, str(tmp_path / name.lower()))
    client = nbclient.NotebookClient(nb, timeout=900, kernel_name="python3",
                                     resources={"metadata": {"path": str(tmp_path)}})
    client.execute()
    return nb


def outputs(nb):
    return [out for cell in nb.cells if cell.cell_type == "code" for out in cell.outputs]


def test_the_example_notebook_is_kept_without_outputs():
    nbformat = pytest.importorskip("nbformat")
    nb = nbformat.read(NOTEBOOK, as_version=4)
    nbformat.validate(nb)
    code = [cell for cell in nb.cells if cell.cell_type == "code"]
    assert code and all(cell.outputs == [] and cell.execution_count is None for cell in code)


def test_the_example_notebook_runs_from_a_clean_kernel(tmp_path, monkeypatch):
    nbformat = pytest.importorskip("nbformat")
    monkeypatch.setenv("ZELVO_NOTEBOOK_CYCLES", "2500")
    nb = run_notebook(nbformat.read(NOTEBOOK, as_version=4), tmp_path, monkeypatch)
    shown = outputs(nb)
    assert not [out for out in shown if out.output_type == "error"]
    pictures = [out for out in shown if "image/png" in out.get("data", {})]
    # The world's views, the animation's picture (updated in place), the time series,
    # the living lines and the tree.
    assert len(pictures) >= 5, [out.output_type for out in shown]
    first = next(out for out in shown if "text/html" in out.get("data", {}))
    assert "data:image/png;base64," in first.data["text/html"]
    # zelvo.show drew its 13 pictures (the start and every 60 of 720 cycles) into one
    # display that it updated in place.
    show = next(cell for cell in nb.cells if "zelvo.show(" in cell.source)
    assert [out.output_type for out in show.outputs] == ["display_data", "execute_result"]
    assert "image/png" in show.outputs[0].data and show.outputs[1].data["text/plain"] == "13"


def test_in_a_notebook_a_long_step_shows_its_bar(tmp_path, monkeypatch):
    nbformat = pytest.importorskip("nbformat")
    monkeypatch.delenv("ZELVO_PROGRESS", raising=False)
    nb = nbformat.v4.new_notebook(cells=[
        nbformat.v4.new_code_cell("import zelvo, zelvo._progress as p\nprint(p.in_notebook(), p.wanted(None))"),
        nbformat.v4.new_code_cell("w = zelvo.World(seed=1, threads=1)\n"
                                  "w.step(48, progress=True)\nw.step(48, progress=False)"),
    ])
    run_notebook(nb, tmp_path, monkeypatch)
    first, second = nb.cells[0].outputs, nb.cells[1].outputs
    assert first[0].text == "True True\n"
    # One display, updated in place to the bar's last state; the silent step drew none.
    assert [out.output_type for out in second] == ["display_data"]
    assert "48/48" in second[0].data["text/plain"]
