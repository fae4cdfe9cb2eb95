# Misuse of the Python world: an object whose __init__ never ran, paths with a NUL byte,
# values out of range, misspelt attributes, a capacity the machine shrinks; and random
# calls with random arguments into every method and property, each of which must end
# in a result or a Python exception and, when it raises, change nothing of the world.
import json
import os
import random
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import PYTHON

# Every public method (with arguments that would work on a made world) and property.
METHODS = [("step", (1,)), ("run", (1,)), ("events", (1,)), ("summary", ()), ("census", ()), ("render", ()),
           ("brain", (0,)), ("being_table", ()), ("save", ("x.txt",)), ("save_xml", ("x.xml",)),
           ("checkpoint", ("x.zck",)), ("load", ("x.txt",)), ("load_script", ("function(being){}",)),
           ("run", (2, 1, {"n": len}))]
PROPERTIES = ["seed", "cycles", "time", "day", "century", "population", "capacity", "selected", "brain_mode",
              "show_weather", "errors", "script_loaded", "map", "weather", "beings", "params", "serials"]


def test_every_use_of_an_unmade_world_raises_runtime_error(zelvo, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    Path("x.txt").write_text("not read")  # what load opens before it finds the world unmade
    w = zelvo.World.__new__(zelvo.World)
    for name, args in METHODS:
        with pytest.raises(RuntimeError, match="never made"):
            getattr(w, name)(*args)
    for name in PROPERTIES:
        with pytest.raises(RuntimeError, match="never made"):
            getattr(w, name)
    for name, value in [("selected", 0), ("brain_mode", "fear"), ("show_weather", False)]:
        with pytest.raises(RuntimeError, match="never made"):
            setattr(w, name, value)
    with pytest.raises(RuntimeError):
        repr(w)
    assert os.listdir(tmp_path) == ["x.txt"]
    # __init__ makes it after all; a second __init__ is refused.
    w.__init__(seed=3)
    assert (w.seed, w.population) == (3, 37)
    with pytest.raises(RuntimeError, match="made already"):
        w.__init__(seed=4)
    assert w.seed == 3


def test_a_path_with_a_nul_byte_raises_value_error_and_writes_nothing(zelvo, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    w = zelvo.World(seed=1)
    calls = [lambda p: w.save(p), lambda p: w.save_xml(p), lambda p: w.checkpoint(p), lambda p: w.load(p),
             lambda p: w.load_script(p), lambda p: zelvo.World.resume(p), lambda p: w.load_script(Path(p))]
    w.save("a")  # a file under the name before the NUL byte: it must not be read or replaced
    before = Path("a").read_bytes()
    for call in calls:
        for path in ("a\0b.txt", "a\0", Path("a\0.zck")):
            with pytest.raises(ValueError):
                call(os.fspath(path) if not isinstance(path, Path) else path)
    assert sorted(os.listdir(tmp_path)) == ["a"] and Path("a").read_bytes() == before
    assert zelvo._main(["zelvo-cli", "--seed", "1", "--save", "a"]) == 0
    with pytest.raises(ValueError):
        zelvo._main(["zelvo-cli", "--seed", "1", "--save", "a\0b"])


@pytest.mark.parametrize("name, value", [
    ("brain_mode", "calm"), ("brain_mode", 0), ("brain_mode", 4), ("brain_mode", -1), ("brain_mode", True),
    ("selected", -2), ("selected", 37), ("selected", 2**40),
])
def test_bad_values_raise_value_error_and_change_nothing(zelvo, name, value):
    w = zelvo.World(seed=1)
    before = (w.brain_mode, w.selected, w.summary())
    with pytest.raises(ValueError):
        setattr(w, name, value)
    assert (w.brain_mode, w.selected, w.summary()) == before


@pytest.mark.parametrize("threads", [0, -1, 65, 10**6])
def test_bad_thread_counts_raise_value_error(zelvo, threads):
    with pytest.raises(ValueError, match="threads"):
        zelvo.World(seed=1, threads=threads)


def test_the_limits_that_work(zelvo):
    w = zelvo.World(seed=1, threads=64)
    w.selected = 36
    w.selected = -1
    w.brain_mode = 2
    assert (w.selected, w.brain_mode) == (-1, "desire")


def test_an_unknown_attribute_raises_attribute_error(zelvo):
    w = zelvo.World(seed=1)
    for name in ("selected_being", "brainmode", "max_beings", "threads"):
        with pytest.raises(AttributeError):
            setattr(w, name, 2)
    assert w.selected == 0
    with pytest.raises(AttributeError):
        w.population = 5  # read-only


def test_progress_bars_take_only_true_false_or_none_and_leave_no_thread(zelvo):
    """A progress bar belongs to its call: shown or refused, it leaves no thread behind
    that the interpreter would have to join at its exit."""
    pytest.importorskip("tqdm")
    import threading
    w = zelvo.World(seed=1, threads=1)
    before = set(threading.enumerate())
    for progress in ("yes", 1, 0.5):
        with pytest.raises(TypeError):
            w.step(2, progress=progress)
    for cycles in (2, "fear", float("nan"), -1):
        try:
            w.step(cycles, progress=True)
        except (TypeError, ValueError):
            pass
    assert w.cycles == 2
    assert set(threading.enumerate()) <= before


@pytest.mark.skipif(os.environ.get("ZELVO_SANITIZED") == "1",
                    reason="the address sanitizer needs more address space than the limit leaves")
def test_a_capacity_shrunk_by_a_memory_limit_warns(tmp_path):
    """Under a limit of about 1 GB of address space the 1.3 GB of 20,000 slots are
    refused: the world holds fewer, says so in a RuntimeWarning, and is the world a
    request of that many slots makes without the limit."""
    code = ("import resource, warnings, json\n"
            "resource.setrlimit(resource.RLIMIT_AS, (1000000 * 1024, 1000000 * 1024))\n"
            "import zelvo\n"
            "with warnings.catch_warnings(record=True) as caught:\n"
            "    warnings.simplefilter('always')\n"
            "    w = zelvo.World(seed=1, max_beings=20000)\n"
            "w.step(3)\n"
            "print(json.dumps([w.capacity, [str(c.message) for c in caught if c.category is RuntimeWarning],"
            " w.summary()]))\n")
    done = subprocess.run([PYTHON, "-c", code], capture_output=True, text=True, env=os.environ)
    assert done.returncode == 0, done.stderr
    capacity, warned, summary = json.loads(done.stdout)
    assert 8 <= capacity < 20000
    assert warned == [f"memory for 20000 beings was refused; the world holds {capacity}"]
    import zelvo
    alone = zelvo.World(seed=1, max_beings=capacity)
    alone.step(3)
    assert alone.summary() == summary


# Arguments of every kind for the random calls.
def _random_value(rng, tmp_path):
    kinds = [
        lambda: None, lambda: True, lambda: rng.randint(-3, 40), lambda: rng.choice([2**31, 2**32, 2**64, -2**63]),
        lambda: rng.random() * 100 - 50, lambda: float("nan"), lambda: "", lambda: "fear",
        lambda: "function(being){ speed = 3; }", lambda: "a\0b", lambda: b"\x00\xff" * rng.randint(0, 4),
        lambda: str(tmp_path / f"f{rng.randint(0, 3)}.txt"), lambda: tmp_path / "nowhere" / "x",
        lambda: [1, 2], lambda: {"a": 1}, lambda: object(), lambda: "\udcff",
    ]
    return rng.choice(kinds)()


# How many arguments each call takes when used rightly; most random calls get that many.
ARITY = {"step": 1, "run": 1, "events": 1, "brain": 1, "save": 1, "save_xml": 1, "checkpoint": 1, "load": 1,
         "load_script": 1, "_run": 2, "_events": 2, "_read": 1, "_script": 1, "_save": 2, "_checkpoint": 1,
         "_brain": 2, "selected": 1, "brain_mode": 1, "_brain_mode": 1, "show_weather": 1}

ALLOWED = (TypeError, ValueError, OverflowError, RuntimeError, IndexError, KeyError, AttributeError, OSError,
           UnicodeError)


def test_random_calls_end_in_a_result_or_an_exception_that_changes_nothing(zelvo, tmp_path):
    """A few hundred calls with random arguments (seeded: the same calls on every run)
    into the methods, the private calls of the compiled module, properties and setters.
    A call that raises leaves the summary and the clock as they were."""
    rng = random.Random(20261225)
    w = zelvo.World(seed=2, threads=1, max_beings=8)
    names = [n for n in dir(zelvo._zelvo._World) if not n.startswith("__")] + [n for n, _ in METHODS]
    names = sorted(set(names) - {"_main"})
    for _ in range(1000):
        name = rng.choice(names)
        count = ARITY.get(name, 0) if rng.random() < 0.8 else rng.randint(0, 3)
        args = [_random_value(rng, tmp_path) for _ in range(count)]
        if name in ("step", "run", "events", "_run", "_events") and args and isinstance(args[0], int):
            args[0] = abs(args[0]) % 5  # a few cycles at most
        before = (w.summary(), w.cycles)
        attribute = getattr(type(w), name, None)
        try:
            if isinstance(attribute, property) or type(attribute).__name__ == "property":
                if args:
                    setattr(w, name, args[0])
                else:
                    getattr(w, name)
            else:
                getattr(w, name)(*args)
        except zelvo.ZelvoError:
            pass  # the engine's refusal, with its messages
        except ALLOWED:
            assert (w.summary(), w.cycles) == before, (name, args)
    # The world is whole and goes on as a world does.
    s = w.summary()
    assert s["number_beings"] == w.population <= w.capacity == 8
    w.step(3)
    assert w.cycles >= 3


def test_a_script_name_that_names_no_file_is_a_missing_file(zelvo, tmp_path, monkeypatch):
    """A str of one line without any of { } ; = cannot be a script: it is a path, and
    one that names no file raises FileNotFoundError instead of a script error."""
    monkeypatch.chdir(tmp_path)
    w = zelvo.World(seed=1)
    for name in ("walk.zs", "scripts/walk.zs", str(tmp_path / "walk.zs")):
        with pytest.raises(FileNotFoundError):
            w.load_script(name)
    Path("walk.zs").write_text("function(being){ speed = 4; }")
    w.load_script("walk.zs")
    assert w.script_loaded
    with pytest.raises(zelvo.ScriptError):
        w.load_script("function(being){ a = 70000; }")  # text, as before: a number out of range



def test_a_progress_that_is_no_function_is_refused_before_any_cycle(zelvo):
    """Found by fuzz_python: the compiled step took any progress and failed calling it
    after the first cycles had run."""
    w = zelvo.World(seed=1)
    before = w.summary()
    for call in (lambda: zelvo._zelvo._World.step(w, 20, 5), lambda: w._run(20, 0, "x"),
                 lambda: w._events(20, False, object())):
        with pytest.raises(TypeError, match="progress"):
            call()
        assert w.summary() == before and w.cycles == 0


def test_a_file_descriptor_is_no_path(zelvo):
    """Found by fuzz_python: open() takes a number as a file descriptor, so load(0) read
    standard input, and each of these closed the descriptor it was given."""
    w = zelvo.World(seed=1)
    read_end, write_end = os.pipe()
    try:
        for call in (lambda: w.load(read_end), lambda: w.lineage(path=write_end), lambda: zelvo.read_lineage(read_end)):
            with pytest.raises(TypeError):
                call()
        os.fstat(read_end), os.fstat(write_end)  # both still open
    finally:
        os.close(read_end)
        os.close(write_end)
