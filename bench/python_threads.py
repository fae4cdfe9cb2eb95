# Four worlds stepped one after another and then in four Python threads at once: the
# wall time of each way, with the processor's model, and a check that both give the
# same summaries. Run with PYTHONPATH=<build>/python /usr/bin/python3 bench/python_threads.py.
import sys
import threading
import time

import zelvo

CYCLES = int(sys.argv[1]) if len(sys.argv) > 1 else 5000
SEEDS = (1, 2, 3, 4)


def model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown"


def one_after_another():
    worlds = [zelvo.World(seed=s, threads=1) for s in SEEDS]
    start = time.perf_counter()
    for w in worlds:
        w.step(CYCLES)
    return time.perf_counter() - start, [w.summary() for w in worlds]


def in_threads():
    worlds = [zelvo.World(seed=s, threads=1) for s in SEEDS]
    threads = [threading.Thread(target=w.step, args=(CYCLES,)) for w in worlds]
    start = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return time.perf_counter() - start, [w.summary() for w in worlds]


print(f"processor: {model()}; {len(SEEDS)} worlds x {CYCLES} cycles, brain pass on one thread each")
sequential, expected = one_after_another()
parallel, got = in_threads()
print(f"one after another: {sequential:.2f} s")
print(f"four threads:      {parallel:.2f} s  ({sequential / parallel:.2f} x)")
print("same summaries:", got == expected)
