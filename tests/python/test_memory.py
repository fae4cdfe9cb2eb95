# Worlds made and dropped give their memory back: the resident size stays level over
# 200 worlds, each of which holds a 10 MiB work allocation and a brain pool.
import gc
import os


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_no_growth_over_200_worlds(zelvo):
    def make_and_drop(count):
        for seed in range(count):
            w = zelvo.World(seed=seed, threads=2)
            w.step(2)  # the first cycle starts the brain pool's threads
            _ = w.map, w.beings, w.brain(0)
            del w
        gc.collect()
    make_and_drop(10)  # the allocator's and the interpreter's own first growth
    before = resident_bytes()
    make_and_drop(200)
    growth = resident_bytes() - before
    # One world kept would be over 10 MiB; 200 of them kept, 2 GiB.
    assert growth < 8 * 2**20, f"grew by {growth / 2**20:.1f} MiB"
