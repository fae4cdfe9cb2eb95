# Worlds stepping in Python threads with the GIL released: each ends as it would alone,
# a world is refused to a second thread while it steps, and Ctrl+C stops a long step
# between cycles and leaves the world usable.
import os
import signal
import subprocess
import sys
import threading
import time

from conftest import PYTHON


def test_two_threads_two_worlds_each_as_alone(zelvo):
    alone = []
    for seed in (31, 32):
        w = zelvo.World(seed=seed, threads=1)
        w.step(600)
        alone.append(w.summary())
    worlds = [zelvo.World(seed=seed, threads=1) for seed in (31, 32)]
    threads = [threading.Thread(target=w.step, args=(600,)) for w in worlds]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert [w.summary() for w in worlds] == alone


def test_a_stepping_world_is_refused_to_another_thread(zelvo):
    w = zelvo.World(seed=33, threads=1)
    stepper = threading.Thread(target=w.step, args=(3000,))
    stepper.start()
    while w.cycles == 0:
        time.sleep(0.001)
    refused = None
    if w.cycles < 3000:
        try:
            w.summary()
        except RuntimeError as error:
            refused = str(error)
    stepper.join()
    assert refused == "this world is stepping in another thread"
    assert w.cycles == 3000 and w.summary()["time"] == 3000 - 1440 * 2


CHILD = """
import sys, zelvo
w = zelvo.World(seed=5, threads=1)
print("stepping", flush=True)
try:
    w.step(10**9)
except KeyboardInterrupt:
    done = w.cycles
    w.step(1)
    print("interrupted", done, w.cycles, w.summary()["number_beings"] > 0, flush=True)
    sys.exit(0)
sys.exit(3)
"""


def test_ctrl_c_stops_a_long_step_between_cycles():
    child = subprocess.Popen([PYTHON, "-c", CHILD], stdout=subprocess.PIPE, text=True, env=os.environ)
    try:
        assert child.stdout.readline().strip() == "stepping"
        time.sleep(0.5)
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=60)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert child.returncode == 0
    word, done, after, alive = out.split()
    assert word == "interrupted" and 0 < int(done) < 10**9 and int(after) == int(done) + 1 and alive == "True"
