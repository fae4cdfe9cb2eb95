"""The web edition in a real browser: the page's world against the runner's.

Each test serves a copy of the built site (build-web/site, or ZELVO_SITE) with its
fixtures from 127.0.0.1, runs headless Chromium on it over the DevTools protocol and
compares what the page shows with what zelvo-cli (ZELVO_CLI) writes for the same seed,
cycles, file and script."""
import base64
import json
import os
import re
import shutil
import struct
import subprocess
import time
import zlib
from pathlib import Path

import pytest

from browser import Browser, Server

ROOT = Path(__file__).resolve().parents[2]
SITE = Path(os.environ.get("ZELVO_SITE", ROOT / "build-web" / "site")).resolve()
CLI = Path(os.environ.get("ZELVO_CLI", ROOT / "build" / "src" / "cli" / "zelvo-cli")).resolve()
SCRIPT = ROOT / "examples" / "scripts" / "high_ground.zs"

pytestmark = pytest.mark.skipif(not (SITE / "zelvo.wasm").exists() or not CLI.exists(),
                                reason="needs the web build (scripts/web --build-only) and zelvo-cli")


# ---- Helpers.

def png_pixels(data):
    """(width, height, rows of RGB bytes) of an 8-bit RGB or RGBA PNG, not interlaced."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line) if channels == 3 else bytes(v for k, v in enumerate(line) if k % 4 != 3))
        previous = line
    return width, height, rows


def runner(*args, cwd, status=0):
    """zelvo-cli's summary (a dict) and its saved file (text), run in `cwd`, which must
    exit with `status`."""
    done = subprocess.run([str(CLI), *args, "--summary", "--save", "runner.txt"], cwd=cwd, capture_output=True,
                          text=True, timeout=600)
    assert done.returncode == status, done.stderr
    return json.loads(done.stdout), (Path(cwd) / "runner.txt").read_text(encoding="latin-1")


def canvas_rows(page, canvas_id):
    """The canvas's device pixels as (scale, rows of RGB), from its own PNG."""
    url = page.evaluate(f"document.getElementById('{canvas_id}').toDataURL('image/png')")
    width, _, rows = png_pixels(base64.b64decode(url.split(",", 1)[1]))
    size = 512 if canvas_id == "terrain" else 256
    assert width % size == 0, (canvas_id, width)
    return width // size, rows


def view_from_canvas(scale, rows, size):
    """The view's pixels from a canvas that shows each of them as scale x scale device
    pixels, after checking that every such block is one colour (the view is crisp)."""
    out = []
    for y in range(size):
        line = rows[y * scale]
        for dy in range(scale):
            assert rows[y * scale + dy] == line, f"row {y} is not crisp"
        pixels = bytearray()
        for x in range(size):
            pixel = line[3 * x * scale:3 * x * scale + 3]
            assert line[3 * x * scale:3 * (x + 1) * scale] == pixel * scale, f"pixel ({x}, {y}) is not crisp"
            pixels += pixel
        out.append(bytes(pixels))
    return out


def beings_of(native):
    """The (x, y) of every being of a native file, in slot order."""
    return [tuple(int(v) for v in m.groups()) for m in re.finditer(r"loc=(\d+),(\d+);", native)]


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    folder = tmp_path_factory.mktemp("site")
    shutil.copytree(SITE, folder, dirs_exist_ok=True)
    server = Server(folder)
    yield folder, server
    server.close()


@pytest.fixture(scope="module")
def browser():
    b = Browser()
    yield b
    b.close()


def report(browser, server, query):
    page = browser.page(server.url(f"index.html?{query}&report=1"))
    page.wait_for("document.body.dataset.report === 'done'", timeout=300)
    return page, json.loads(page.evaluate("document.getElementById('report').textContent")), \
        page.evaluate("document.getElementById('save').textContent")


# ---- The page's world is the runner's.

@pytest.mark.parametrize("seed,cycles,capacity", [
    (305419896, 0, 0),
    (7, 600, 0),
    (1, 2000, 0),
    (42, 300, 200),
])
def test_report_and_pictures_match_the_runner(site, browser, tmp_path, seed, cycles, capacity):
    folder, server = site
    extra = ["--max-beings", str(capacity)] if capacity else []
    expected, native = runner("--seed", str(seed), "--cycles", str(cycles), *extra, "--terrain-png", "t.png",
                              "--map-png", "m.png", cwd=tmp_path)
    query = f"seed={seed}&cycles={cycles}" + (f"&capacity={capacity}" if capacity else "")
    page, summary, saved = report(browser, server, query)
    assert summary == expected
    assert list(summary) == list(expected)  # the runner's keys in the runner's order
    assert saved == native
    for canvas_id, png, size in (("terrain", "t.png", 512), ("map", "m.png", 256)):
        scale, rows = canvas_rows(page, canvas_id)
        width, height, want = png_pixels((tmp_path / png).read_bytes())
        assert (width, height) == (size, size)
        assert view_from_canvas(scale, rows, size) == want, canvas_id
    page.send("Page.close")


def test_loaded_file_and_script_give_the_runners_world(site, browser, tmp_path):
    folder, server = site
    subprocess.run([str(CLI), "--seed", "9", "--cycles", "500", "--save", str(folder / "start.txt")], check=True,
                   capture_output=True)
    shutil.copy(SCRIPT, folder / SCRIPT.name)
    expected, native = runner("--seed", "11", "--load", str(folder / "start.txt"), "--script", str(folder / SCRIPT.name),
                              "--cycles", "400", cwd=tmp_path)
    page, summary, saved = report(browser, server, f"seed=11&cycles=400&load=start.txt&script={SCRIPT.name}")
    assert summary == expected
    assert summary["script_loaded"] is True
    assert saved == native
    # The file alone too: the runner's load without a script.
    expected, native = runner("--seed", "11", "--load", str(folder / "start.txt"), "--cycles", "100", cwd=tmp_path)
    page, summary, saved = report(browser, server, "seed=11&cycles=100&load=start.txt")
    assert (summary, saved) == (expected, native)
    page.send("Page.close")


def test_a_script_that_fails_while_running_gives_the_runners_summary(site, browser, tmp_path):
    folder, server = site
    (folder / "fails.zs").write_text("function(being){\n  speed=8;\n  brain_x=1;\n  brain_value=300;\n}\n")
    # Seed 2 has an ape awake in the first cycle, whose run of line 4 fails; the runner
    # drops the script (status 3) and goes on, as the page does.
    expected, native = runner("--seed", "2", "--script", str(folder / "fails.zs"), "--cycles", "30", cwd=tmp_path,
                              status=3)
    assert expected["script"]["line"] == 4 and expected["script_loaded"] is False
    page, summary, saved = report(browser, server, "seed=2&cycles=30&script=fails.zs")
    assert summary == expected
    assert list(summary) == list(expected)
    assert saved == native
    page.send("Page.close")


# ---- Bad inputs are told of, and the world runs on.

def status(page):
    return page.evaluate("document.getElementById('clock').textContent")


def cycles_shown(page):
    m = re.search(r"(\d+) cycles\)", status(page))
    return int(m.group(1)) if m else -1


def test_bad_file_and_bad_script_show_their_messages_and_the_world_runs_on(site, browser, tmp_path):
    folder, server = site
    bad_file = tmp_path / "broken.txt"
    bad_file.write_text("sim{\n\tsig=23105;\n\tver=0;\n};\n\nlnd{\n\ttim=5x;\n};\n")
    bad_script = tmp_path / "broken.zs"
    bad_script.write_text("a = 1;\nb =- 2;\n")
    said = subprocess.run([str(CLI), "--seed", "3", "--load", str(bad_file), "--cycles", "1"], capture_output=True,
                          text=True)
    assert said.returncode == 1
    compiled = subprocess.run([str(CLI), "--check-script", str(bad_script)], capture_output=True, text=True)
    assert compiled.returncode == 1
    where = re.search(r"broken\.zs:(\d+):(\d+): (.*)", compiled.stderr)
    assert where, compiled.stderr

    page = browser.page(server.url("index.html?seed=3"))
    page.wait_for("/[1-9]\\d* cycles\\)/.test(document.getElementById('clock').textContent)", timeout=60)
    page.set_files("#open-file", [bad_file])
    page.wait_for("document.getElementById('log').textContent.includes('broken.txt:')", timeout=30)
    log = page.evaluate("document.getElementById('log').textContent")
    # The reader's messages, as the runner prints them before its own last line.
    reader = [line.removeprefix("zelvo-cli: ") for line in said.stderr.splitlines()
              if "is not a simulation file" not in line]
    assert reader and f"broken.txt: {reader[-1]}" in log, (said.stderr, log)

    page.set_files("#open-script-file", [bad_script])
    page.wait_for("!!document.querySelector('#script-view .note.error')", timeout=30)
    log = page.evaluate("document.getElementById('log').textContent")
    assert f"broken.zs:{where.group(1)}:{where.group(2)}: {where.group(3)}" in log
    note_line = page.evaluate("document.querySelector('#script-view .note.error').dataset.line")
    assert note_line == where.group(1)
    assert page.evaluate("document.querySelector('#script-view .line.stopped').dataset.line") == where.group(1)

    # A checkpoint is told from a native file by its magic word and refused with its reason.
    checkpoint = tmp_path / "saved.ckpt"
    subprocess.run([str(CLI), "--seed", "3", "--cycles", "5", "--checkpoint", str(checkpoint)], check=True,
                   capture_output=True)
    page.set_files("#open-file", [checkpoint])
    page.wait_for("document.getElementById('log').textContent.includes('saved.ckpt: a checkpoint')", timeout=30)

    # A script larger than any script can be is refused by its size, as the runner refuses it.
    big = tmp_path / "big.zs"
    big.write_bytes(b"x" * (5 << 20))
    refused = subprocess.run([str(CLI), "--check-script", str(big)], capture_output=True, text=True)
    reason = re.search(r"cannot read .*big\.zs: (.*)", refused.stderr)
    assert refused.returncode == 1 and reason, refused.stderr
    page.set_files("#open-script-file", [big])
    page.wait_for(f"document.getElementById('log').textContent.includes({json.dumps('Cannot read big.zs: ' + reason.group(1))})",
                  timeout=30)

    # The world was not replaced and keeps running: its cycles go on from where they were.
    before = cycles_shown(page)
    time.sleep(1.5)
    after = cycles_shown(page)
    assert after > before > 0
    log = page.evaluate("document.getElementById('log').textContent")
    assert log.count("New world: seed 3,") == 1 and "Opened broken.txt" not in log
    page.send("Page.close")


def test_save_and_xml_export_download_the_runners_files(site, browser, tmp_path):
    folder, server = site
    done = subprocess.run([str(CLI), "--seed", "7", "--cycles", "300", "--save", "w.txt", "--save-xml", "w.xml"],
                          cwd=tmp_path, capture_output=True)
    assert done.returncode == 0, done.stderr
    downloads = tmp_path / "downloads"
    downloads.mkdir()
    browser.send("Browser.setDownloadBehavior", behavior="allow", downloadPath=str(downloads))
    page = browser.page(server.url("index.html?seed=7&cycles=300&paused=1"))
    page.wait_for("document.getElementById('clock').textContent.includes('(seed 7, 300 cycles)')", timeout=60)
    for button, name, runner_file in (("save-native", "zelvo-world.txt", "w.txt"),
                                      ("save-xml", "zelvo-world.xml", "w.xml")):
        page.evaluate(f"document.getElementById('{button}').click()")
        deadline = time.monotonic() + 30
        while not (downloads / name).exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(0.3)  # the download is renamed into place when complete
        assert (downloads / name).read_bytes() == (tmp_path / runner_file).read_bytes(), name
    page.send("Page.close")


def test_a_quick_arrow_tap_moves_the_selected_ape_and_no_other(site, browser, tmp_path):
    folder, server = site
    downloads = tmp_path / "downloads"
    downloads.mkdir()
    browser.send("Browser.setDownloadBehavior", behavior="allow", downloadPath=str(downloads))
    page = browser.page(server.url("index.html?seed=305419896&cycles=50&paused=1"))
    page.wait_for("document.getElementById('clock').textContent.includes('50 cycles')", timeout=60)

    def saved(name):
        page.evaluate("document.getElementById('save-native').click()")
        deadline = time.monotonic() + 30
        while not (downloads / "zelvo-world.txt").exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(0.3)
        target = tmp_path / name
        (downloads / "zelvo-world.txt").rename(target)
        return beings_of(target.read_text(encoding="latin-1"))

    before = saved("before.txt")
    page.evaluate("document.getElementById('terrain').focus()")
    page.key("ArrowUp", "ArrowUp", 38)  # pressed and released within one tick
    time.sleep(0.5)
    after = saved("after.txt")
    assert len(after) == len(before)
    assert after[0] != before[0]  # the selected ape walked
    assert after[1:] == before[1:]  # paused: nobody else moved
    page.send("Page.close")


def drop(page, path):
    """Drags the file at `path` onto the middle of the page and drops it there."""
    data = {"items": [], "files": [str(path)], "dragOperationsMask": 1}
    for kind in ("dragEnter", "dragOver", "drop"):
        page.send("Input.dispatchDragEvent", type=kind, x=300, y=300, data=data)


def test_dropped_files_open_as_simulation_or_script_by_their_contents(site, browser, tmp_path):
    folder, server = site
    saved = tmp_path / "dropped-world.txt"
    subprocess.run([str(CLI), "--seed", "9", "--cycles", "700", "--save", str(saved)], check=True, capture_output=True)
    beings = saved.read_text(encoding="latin-1").count("bng{")
    script = tmp_path / "dropped-script.txt"  # a script whatever its name says
    shutil.copy(SCRIPT, script)
    page = browser.page(server.url("index.html?seed=2&paused=1"))
    page.wait_for("document.getElementById('clock').textContent.includes('(seed 2, 0 cycles)')", timeout=60)
    drop(page, saved)
    page.wait_for("document.getElementById('log').textContent.includes('Opened dropped-world.txt')", timeout=30)
    page.wait_for(f"document.getElementById('population').textContent.startsWith('{beings} apes')", timeout=10)
    drop(page, script)
    page.wait_for("document.getElementById('log').textContent.includes('Script dropped-script.txt loaded')", timeout=30)
    assert page.evaluate("document.getElementById('script-view').textContent").startswith("1/* Seek high ground.")
    page.send("Page.close")


# ---- A click on the map selects what the desktop app selects.

def nearest(beings, x, y, selected):
    """The desktop app's choice, worked from the positions: the nearest being by squared
    distance in cells, only within 30, the lowest slot on a tie, else the selection."""
    best, best_distance = selected, 31
    for slot, (bx, by) in enumerate(beings):
        d = (bx // 64 - x) ** 2 + (by // 64 - y) ** 2
        if d < best_distance:
            best, best_distance = slot, d
    return best


def test_a_click_on_the_map_selects_the_nearest_being(site, browser, tmp_path):
    folder, server = site
    _, native = runner("--seed", "305419896", "--cycles", "300", cwd=tmp_path)
    beings = beings_of(native)
    assert len(beings) > 5
    page = browser.page(server.url("index.html?seed=305419896&cycles=300&paused=1"))
    page.wait_for("document.getElementById('clock').textContent.includes('(seed 305419896, 300 cycles)')", timeout=60)
    box = page.evaluate("(() => { const r = document.getElementById('map').getBoundingClientRect();"
                        " return [r.left, r.top, r.width]; })()")
    left, top, width = box
    # Cells to click: on being 5, one cell off being 3, and a corner far from most.
    targets = [(beings[5][0] // 64, beings[5][1] // 64), (beings[3][0] // 64 + 1, beings[3][1] // 64), (0, 0),
               (128, 128)]
    selected = 0
    for cell_x, cell_y in targets:
        expected = nearest(beings, cell_x, cell_y, selected)
        page.click(left + (cell_x + 0.5) * width / 256, top + (cell_y + 0.5) * width / 256)
        page.wait_for(f"document.getElementById('selection').dataset.slot === '{expected}'", timeout=10)
        selected = expected
    assert cycles_shown(page) == 300  # paused all along: the positions stayed as the runner's
    page.send("Page.close")


# ---- Keys, HiDPI, size.

def test_page_down_selects_the_next_being_and_the_views_stay_crisp_at_twice_the_density(site, browser, tmp_path):
    folder, server = site
    page = browser.page(server.url("index.html?seed=7&cycles=10&paused=1"))
    page.wait_for("document.getElementById('clock').textContent.includes('10 cycles')", timeout=60)
    page.key("PageDown", "PageDown", 34)
    page.wait_for("document.getElementById('selection').dataset.slot === '1'", timeout=10)
    # Two presses within one tick act once, as in the desktop app: each waits for the one before.
    page.key("PageUp", "PageUp", 33)
    page.wait_for("document.getElementById('selection').dataset.slot === '0'", timeout=10)
    page.key("PageUp", "PageUp", 33)
    population = int(re.match(r"(\d+) apes", page.evaluate("document.getElementById('population').textContent")).group(1))
    page.wait_for(f"document.getElementById('selection').dataset.slot === '{population - 1}'", timeout=10)
    page.send("Emulation.setDeviceMetricsOverride", width=1400, height=1000, deviceScaleFactor=2, mobile=False)
    page.wait_for("document.getElementById('terrain').width === 1024", timeout=10)
    time.sleep(0.5)
    for canvas_id, size, scale in (("terrain", 512, 2), ("map", 256, 4)):
        got_scale, rows = canvas_rows(page, canvas_id)
        assert got_scale == scale
        view_from_canvas(scale, rows, size)
    page.send("Page.close")


def test_the_site_is_small():
    total = sum(f.stat().st_size for f in SITE.iterdir() if f.suffix in (".wasm", ".js"))
    assert total < 2 * 1024 * 1024, f"{total} bytes of WebAssembly and JavaScript"
