"""The page's own figures at 150 beings in headless Chromium pinned to two cores: the
cycles a second at 1x (where 120 is the aim) and as fast as possible, the worker's
time a tick and the page's time between frames. A benchmark: the figures are printed
(and written to ZELVO_WEB_BENCH_OUT when set), never compared with a limit, since a
shared machine gives no pass or fail. ZELVO_WEB_BENCH_CPUS=A,B chooses the two cores
(the first two this process may use by default), ZELVO_WEB_BENCH_SECONDS the span."""
import json
import os
import platform
import subprocess
import time

import pytest

from browser import Browser, Server
from test_web import SITE

pytestmark = pytest.mark.skipif(not (SITE / "zelvo.wasm").exists(), reason="needs the web build")

SECONDS = float(os.environ.get("ZELVO_WEB_BENCH_SECONDS", "4"))


def processor():
    for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
        if line.startswith("Model name:"):
            return line.split(":", 1)[1].strip()
    return platform.processor()


def figures(page):
    return page.evaluate("Object.fromEntries(Object.entries(document.getElementById('rate').dataset)"
                         ".map(([k, v]) => [k, Number(v)]))")


def measure(page, seconds):
    """Means of the page's one-second figures over `seconds` after one to settle."""
    time.sleep(1.5)
    rows = []
    for _ in range(max(1, int(seconds))):
        time.sleep(1.0)
        rows.append(figures(page))
    return {key: round(sum(r[key] for r in rows) / len(rows), 2) for key in rows[0]}


def test_page_figures_at_150_beings_on_two_cores():
    chosen = os.environ.get("ZELVO_WEB_BENCH_CPUS")  # "A,B": two cores of one's choice
    cpus = [int(c) for c in chosen.split(",")] if chosen else sorted(os.sched_getaffinity(0))[:2]
    server = Server(SITE)
    browser = Browser(cpus=cpus)
    try:
        page = browser.page(server.url("index.html?seed=305419896&capacity=600"))
        page.wait_for("document.getElementById('rate').dataset.cyclesPerSecond > 0", timeout=60)
        beings = page.evaluate("parseInt(document.getElementById('population').textContent)")
        at_1x = measure(page, SECONDS)
        page.evaluate("document.getElementById('speed').value = '0';"
                      "document.getElementById('speed').dispatchEvent(new Event('change'))")
        fastest = measure(page, SECONDS)
    finally:
        browser.close()
        server.close()
    result = {"beings_at_start": beings, "cpus": cpus, "processor": processor(), "at_1x": at_1x,
              "fastest": fastest}
    print("\nweb page figures:", json.dumps(result))
    if os.environ.get("ZELVO_WEB_BENCH_OUT"):
        with open(os.environ["ZELVO_WEB_BENCH_OUT"], "w") as f:
            json.dump(result, f, indent=2)
    assert at_1x["cyclesPerSecond"] > 0 and fastest["cyclesPerSecond"] > 0
