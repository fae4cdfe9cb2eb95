# The calls of fuzz_python: each input is read as a few calls of methods and properties
# of a small zelvo.World (or of one whose __init__ never ran, or of the package's
# functions) with arguments of every kind. A call must return or raise an Exception
# (never SystemError, which a binding raises only for its own faults), and one that
# raises must leave the world's summary as it was. Counts of cycles are kept small and
# paths stay in a folder of the target's own. Each input starts from the same world,
# resumed from a checkpoint (a new world takes a hundred times longer to make).
import atexit
import math
import os
import pathlib
import shutil
import tempfile
import warnings

import numpy as np

import zelvo

warnings.simplefilter("ignore")

# Each input runs in this folder (libFuzzer's own paths are taken between inputs).
FOLDER = tempfile.mkdtemp(prefix="fuzz_python-")
atexit.register(shutil.rmtree, FOLDER, True)
BASE = os.path.join(FOLDER, "base.zck")
zelvo.World(seed=5, threads=1, max_beings=8).checkpoint(BASE)


class Refusing:
    """An argument whose every conversion raises: int(), index, path, text, length."""

    def __index__(self):
        raise ArithmeticError("no index")

    def __int__(self):
        raise ArithmeticError("no int")

    def __fspath__(self):
        raise OSError("no path")

    def __str__(self):
        raise UnicodeError("no text")

    def __len__(self):
        raise LookupError("no length")

    def __bool__(self):
        raise ArithmeticError("no truth")


class Draw:
    """The input as a stream of choices; past its end every choice is the first."""

    def __init__(self, data):
        self.data = data
        self.at = 0

    def byte(self):
        if self.at >= len(self.data):
            return 0
        self.at += 1
        return self.data[self.at - 1]

    def pick(self, choices):
        return choices[self.byte() % len(choices)]

    last = ""  # the member the last call chose

    def text(self):
        n = self.byte() % 24
        piece = self.data[self.at:self.at + n]
        self.at += n
        return piece


INTS = [0, 1, 2, 3, 7, 8, 36, 37, 64, 151, 255, 256, 20001, -1, -2, 2**31 - 1, 2**31, 2**32, 2**33, 2**63 - 1,
        2**63, 2**64 - 1, 2**64, -2**63, -2**64, 10**30]
FLOATS = [0.0, -0.0, 1.5, -3.25, math.nan, math.inf, -math.inf, 1e300]
STRINGS = ["", "fear", "desire", "normal", "calm", "csv", "alife", "newick", "newick-paternal", "x", "\0",
           "a\0b", "\udcff", "function(being){ speed = 3; }", "function(being){ x=1+2+3; }", "{;}",
           "é" * 40]
# Names in the folder the target runs in, and a few that cannot be written.
PATHS = ["w.txt", "w.xml", "w.zck", "lineage.csv", "missing.txt", "sub/none.txt", "a\0b.txt", "", ".",
         "/nonexistent/folder/x.txt"]
CYCLE_CALLS = {"step", "run", "_run", "events", "_events"}
# Calls that drop the loaded script when they raise, as documented.
DROPPING = {"load_script", "_script"}
KEYWORDS = ["cycles", "every", "as_frame", "progress", "meetings", "previous", "format", "path", "index", "seed",
            "threads", "max_beings", "resume", "mode"]


def value(d, world, depth=0):
    kind = d.byte() % 17
    if kind == 0:
        return None
    if kind == 1:
        return d.byte() % 2 == 1
    if kind == 2:
        return d.pick(INTS)
    if kind == 3:
        return d.byte() - 128
    if kind == 4:
        return d.pick(FLOATS)
    if kind == 5:
        return d.pick(STRINGS)
    if kind == 6:
        return d.text().decode("latin-1")
    if kind == 7:
        return bytes(d.text())
    if kind == 8:
        return pathlib.Path(d.pick(PATHS))
    if kind == 9:
        return d.pick(PATHS)
    if kind == 10 and depth < 2:
        return [value(d, world, depth + 1) for _ in range(d.byte() % 4)]
    if kind == 11 and depth < 2:
        return {d.pick(KEYWORDS): value(d, world, depth + 1)}
    if kind == 12:
        return d.pick([np.int64(d.pick(INTS[:22])), np.uint8(7), np.float32(2.5), np.zeros(3), np.array([], int)])
    if kind == 13:
        return Refusing()
    if kind == 14:
        return world
    if kind == 15:
        return complex(1, 2)
    return object()


def small(name, v):
    """A count of cycles for a stepping call, and a capacity for __init__ (whose world
    every later summary reads whole): small, unless it is refused anyway."""
    whole = isinstance(v, (int, np.integer)) and not isinstance(v, bool)
    if name in CYCLE_CALLS and whole and 64 < v < 2**64:
        return int(v) % 64
    if name == "__init__" and whole and 8 < v <= 20000:
        return 8
    return v


def target(d):
    if d.byte() % 16 == 0:
        return zelvo.World.__new__(zelvo.World)
    return zelvo.World.resume(BASE, threads=1)


def call(d, world):
    members = [n for n in dir(zelvo.World) if not n.startswith("__") and n not in {"_repr_html_", "_repr_png_"}]
    members += ["selected_being", "brainmode", "__repr__", "__init__"]
    name = d.pick(members)
    d.last = name
    how = d.byte() % 4
    if how == 0:  # set it
        setattr(world, name, value(d, world))
        return
    attribute = getattr(world, name)
    if not callable(attribute):
        return
    args = [small(name, value(d, world)) for _ in range(d.byte() % 4)]
    kwargs = {}
    if how == 3:
        key = d.pick(KEYWORDS)
        kwargs[key] = small(name, value(d, world))
    attribute(*args, **kwargs)


def module_call(d, world):
    name = d.pick(["female", "genes", "read_lineage", "resume"])
    argument = value(d, world)
    if name == "resume":
        zelvo.World.resume(argument, threads=d.pick([None, 1, 0, -1, 65, "1"]))
    else:
        getattr(zelvo, name)(argument)


def summary_of(world):
    try:
        return world.summary()
    except RuntimeError:  # a world never made has none
        return None


def one(data):
    back = os.getcwd()
    os.chdir(FOLDER)
    try:
        calls(data)
    finally:
        os.chdir(back)


def calls(data):
    d = Draw(data)
    try:
        world = target(d)
    except (TypeError, ValueError, OverflowError):
        return
    for _ in range(1 + d.byte() % 6):
        before = summary_of(world)
        try:
            if d.byte() % 8 == 0:
                module_call(d, world)
                continue
            d.last = ""
            call(d, world)
        except SystemError:
            raise
        except Exception:
            after = summary_of(world)
            if before is not None and after != before and d.last not in DROPPING:
                raise AssertionError(f"{d.last} raised and changed the world: {before} -> {after}") from None
        if d.at >= len(d.data):
            break
