# The Python package zelvo: worlds of the simulation as Python objects, their memory as
# read-only numpy arrays, their time series and events as tables, their checkpoints. The
# world itself, its clock and its readings are in the compiled module _zelvo; sweeps over
# many seeds in _sweep.py.
"""Worlds of the Zelvo Ape Simulation in Python.

    import zelvo
    w = zelvo.World(seed=42)
    w.step(1500)
    print(w.summary())

A world steps on the same perfect 1/120 s clock as ``zelvo-cli --cycles``, so the same
seed and cycles give the same world. The arrays ``map``, ``weather``, ``beings`` and
``brain(i)`` are read-only views of the world's own memory: they change as it steps.
"""
import json
import os

import numpy as np

from ._zelvo import _World, _ResumeRefused, _main

__all__ = ["World", "ZelvoError", "ScriptError", "FileError", "female", "genes", "sweep", "BRAIN_MODES",
           "ASLEEP", "AWAKE", "HUNGRY", "SWIMMING", "EATING", "MOVING", "SPEAKING", "REPRODUCING"]

# The brain display modes by name, as zelvo-cli --brain-mode takes them.
BRAIN_MODES = {"fear": 1, "desire": 2, "normal": 3}
_MODE_NAMES = {number: name for name, number in BRAIN_MODES.items()}

# The state flags of a being's last cycle (the field ``state`` of ``World.beings``).
ASLEEP, AWAKE, HUNGRY, SWIMMING, EATING, MOVING, SPEAKING, REPRODUCING = 0, 1, 2, 4, 8, 16, 32, 64
_FLAGS = {"awake": AWAKE, "hungry": HUNGRY, "swimming": SWIMMING, "eating": EATING, "moving": MOVING,
          "speaking": SPEAKING, "reproducing": REPRODUCING}


class ZelvoError(Exception):
    """A failure the engine explains: ``messages`` holds its error-list lines."""

    def __init__(self, text, messages=()):
        self.messages = list(messages)
        super().__init__(text + "".join("\n  " + m for m in self.messages))


class ScriptError(ZelvoError):
    """A script that does not compile; ``messages`` are the compiler's."""


class FileError(ZelvoError):
    """A simulation file or checkpoint that cannot be loaded, resumed or saved."""


def female(id_number):
    """Whether each being is female: gene 0 (the low two bits of ``id_number``) is 3."""
    return (np.asarray(id_number) & 3) == 3


def genes(id_number):
    """The eight two-bit genes of each ``id_number`` as uint8, gene g in column g."""
    ids = np.asarray(id_number, dtype=np.uint16)
    return ((ids[..., None] >> (2 * np.arange(8, dtype=np.uint16))) & 3).astype(np.uint8)


# The codes of an event's kind and a death's cause, as the events file names them.
_EVENT_KINDS = np.array(["birth", "death", "meeting"])
_DEATH_CAUSES = np.array(["no_energy", "old_age"])


def _frame(columns, as_frame):
    if not as_frame:
        return columns
    import pandas  # an optional extra: only the tables need it
    return pandas.DataFrame(columns)


class World(_World):
    """One world, started with ``seed`` (the wall clock's second when None).

    ``threads`` is the brain pass's thread count (None: the CPUs this process may use);
    it changes the speed, never the result. ``max_beings`` is the number of being slots
    the world asks for, 8 to 20000 (None: 151; ValueError outside); a quarter of them are
    filled at the start. Several worlds may step at once in different Python threads
    (``step`` releases the GIL); one world is used by one thread at a time.
    """

    def __init__(self, seed=None, threads=None, max_beings=None):
        super().__init__(seed, threads, max_beings)

    @classmethod
    def resume(cls, path, threads=None):
        """The world of a checkpoint (``checkpoint`` or ``zelvo-cli --checkpoint``),
        going on exactly as the run that wrote it would have: its ``seed`` is that run's
        start second and its ``cycles`` the cycles that run had done. OSError when the
        file cannot be read, FileError with the reason when it is no checkpoint."""
        world = cls.__new__(cls)
        try:
            _World.__init__(world, None, threads, None, os.fspath(path))
        except _ResumeRefused as refused:
            raise FileError(f"cannot resume from {os.fspath(path)}", [str(refused)]) from None
        return world

    def __repr__(self):
        return (f"<zelvo.World seed={self.seed} cycles={self.cycles} population={self.population} "
                f"day={self.day} time={self.time}>")

    def load(self, path):
        """Loads a native simulation file and restarts the world around it (the clock's
        count of cycles goes on). OSError when it cannot be read, FileError when it is
        not a simulation file; the world is unchanged then."""
        with open(path, "rb") as f:
            status, messages = self._read(f.read())
        if status != 0:
            raise FileError(f"{os.fspath(path)} is not a simulation file that can be loaded", messages)

    @staticmethod
    def _written(path, status, error, messages):
        """Raises OSError when the system refused a write, FileError when the engine
        could not make the file."""
        if status != 0:
            if error:
                raise OSError(error, os.strerror(error), os.fspath(path))
            raise FileError(f"cannot save {os.fspath(path)}", messages)

    def _save(self, path, xml):
        self._written(path, *super()._save(os.fspath(path), xml))

    def save(self, path):
        """Writes the native simulation file, replacing ``path`` at once or not at all."""
        self._save(path, False)

    def save_xml(self, path):
        """Writes the XML export, replacing ``path`` at once or not at all."""
        self._save(path, True)

    def checkpoint(self, path):
        """Writes a checkpoint of the whole world and its clock, replacing ``path`` at
        once or not at all: ``World.resume(path)`` and ``zelvo-cli --resume path`` go on
        from it as this world would."""
        self._written(path, *self._checkpoint(os.fspath(path)))

    def load_script(self, source):
        """Loads a script that drives every awake being: ``source`` is a path (a
        ``pathlib.Path``, or a str naming a file that exists), bytes, or the script's
        text. ScriptError with the compiler's messages when it does not compile; the
        script loaded before is dropped either way."""
        if isinstance(source, os.PathLike) or (isinstance(source, str) and os.path.isfile(source)):
            with open(source, "rb") as f:
                contents = f.read()
        elif isinstance(source, str):
            contents = source.encode()
        else:
            contents = bytes(source)
        status, messages = self._script(contents)
        if status != 0:
            raise ScriptError("the script does not compile", messages)

    def summary(self):
        """What ``zelvo-cli --summary`` prints, as a dict with the same keys and values."""
        return json.loads(self._summary())

    def brain(self, index, previous=False):
        """The brain cube of living being ``index`` as a read-only (32, 32, 32) uint8 view,
        ``[z, y, x]``; ``previous=True`` gives the cube of the cycle before. The two cubes
        swap places at every step, so take the view again after stepping."""
        return self._brain(index, previous)

    @property
    def brain_mode(self):
        """The brain dynamics: 'fear', 'desire' or 'normal' (set by name or number)."""
        return _MODE_NAMES[self._brain_mode]

    @brain_mode.setter
    def brain_mode(self, mode):
        self._brain_mode = BRAIN_MODES[mode] if isinstance(mode, str) else int(mode)

    def run(self, cycles, every=None, as_frame=False):
        """Steps ``cycles`` cycles and returns the time series of ``zelvo-cli --stats``:
        a row now (cycle 0), one every ``every`` cycles and one at the end, with the same
        columns; a dict of numpy arrays, or a pandas DataFrame with ``as_frame=True``."""
        return _frame(self._series(*self._run(cycles, every or 0)), as_frame)

    def events(self, cycles, meetings=False, as_frame=False):
        """Steps ``cycles`` cycles and returns their births and deaths (and meetings with
        ``meetings=True``) in the order they happened, with the columns of
        ``zelvo-cli --events`` but ``sex`` and ``genes`` (``female`` and ``genes`` read them
        from ``identity``): ``event`` and ``cause`` as text, the rest int64, the fields that
        do not belong to an event's kind 0 (``cause`` ""). ``cycle`` is the world's count
        of cycles at the event, that cycle included. A dict of numpy arrays, or a pandas
        DataFrame with ``as_frame=True``."""
        columns = self._events(cycles, meetings)
        kinds = columns.pop("kind")
        causes = np.where(kinds == 1, _DEATH_CAUSES[columns.pop("cause")], "")
        table = {"cycle": columns.pop("cycle"), "event": _EVENT_KINDS[kinds]}
        table.update(columns)
        table["cause"] = causes
        return _frame(table, as_frame)

    @staticmethod
    def _series(header, rows):
        """The runner's time series text as a dict of columns: int64, float64 for the
        columns with decimals."""
        names = header.split(",")
        cells = [row.split(",") for row in rows]
        columns = {}
        for i, name in enumerate(names):
            values = [row[i] for row in cells]
            decimal = any("." in v for v in values)
            columns[name] = np.array(values, dtype=np.float64 if decimal else np.int64)
        return columns

    def being_table(self, as_frame=False):
        """A copy of the living beings with what the raw fields imply: ``female``, the
        genes ``gene0`` .. ``gene7`` and one boolean column a state flag."""
        beings = self.beings
        table = {name: beings[name].copy() for name in beings.dtype.names if beings[name].ndim == 1}
        table["female"] = female(beings["id_number"])
        for g, column in enumerate(genes(beings["id_number"]).T):
            table[f"gene{g}"] = column
        for name, flag in _FLAGS.items():
            table[name] = (beings["state"] & flag) != 0
        return _frame(table, as_frame)


from ._sweep import sweep  # noqa: E402  (sweeps build on World)
