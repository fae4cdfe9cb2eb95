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
import io
import json
import operator
import os
import types
import warnings

import numpy as np

from . import _notebook, _progress
from ._zelvo import _World, _ResumeRefused, _brain_modes, _main, _parameters, _state_flags

# The brain display modes by name, as zelvo-cli --brain-mode takes them: the control
# layer's table ("fear" 1, "desire" 2, "normal" 3).
BRAIN_MODES = dict(_brain_modes())
_MODE_NAMES = {number: name for name, number in BRAIN_MODES.items()}

# The state flags of a being's last cycle (the field ``state`` of ``World.beings``), from
# the control layer's table: ASLEEP (0, no flag), AWAKE 1, HUNGRY 2, SWIMMING 4, EATING 8,
# MOVING 16, SPEAKING 32, REPRODUCING 64.
_STATES = dict(_state_flags())
globals().update({name.upper(): value for name, value in _STATES.items()})
_FLAGS = {name: value for name, value in _STATES.items() if value != 0}

__all__ = ["World", "ZelvoError", "ScriptError", "FileError", "SweepError", "female", "genes", "sweep", "read_lineage", "show",
           "phylogeny", "parameters", "experiment", "ExperimentError", "LINEAGE_FORMATS", "BRAIN_MODES",
           *(name.upper() for name in _STATES)]


class ZelvoError(Exception):
    """A failure the engine explains: ``messages`` holds its error-list lines."""

    def __init__(self, text, messages=()):
        self.messages = list(messages)
        super().__init__(text + "".join("\n  " + m for m in self.messages))


class ScriptError(ZelvoError):
    """A script that does not compile; ``messages`` are the compiler's."""


class FileError(ZelvoError):
    """A simulation file or checkpoint that cannot be loaded, resumed or saved."""


class SweepError(ZelvoError):
    """A sweep that could not finish (its Dask scheduler was lost); ``rows`` holds the
    rows of the seeds that finished."""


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


# The formats of a family table's file, as zelvo-cli --lineage-format names them.
LINEAGE_FORMATS = ("csv", "alife", "newick", "newick-paternal")


def _path_like(text):
    """Whether a str can only be a path: one line, not empty, without any of the
    characters every script has (a script is at least a block of assignments)."""
    return text.strip() != "" and not any(c in text for c in "\n{};=")


_PARAMETER_COLUMNS = ("name", "default", "minimum", "maximum", "unit", "meaning")


def parameters(as_frame=True):
    """The model's parameters, one row each: ``name``, ``default``, ``minimum``,
    ``maximum``, ``unit`` and ``meaning`` (docs/parameters.md is the same table). A
    pandas DataFrame, or with ``as_frame=False`` a dict of lists."""
    rows = _parameters()
    columns = {name: [row[i] for row in rows] for i, name in enumerate(_PARAMETER_COLUMNS)}
    return _frame(columns, as_frame)


def _param_pairs(params):
    """``params`` (a mapping of name to whole number, or None) as (name, value) pairs;
    TypeError for a value that is not an int. Names and ranges are the engine's to check."""
    pairs = []
    for name, value in dict(params or {}).items():
        if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
            raise TypeError(f"parameter {name} takes a whole number, not {value!r}")
        pairs.append((str(name), str(int(value))))
    return pairs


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

    ``params`` sets parameters of the model by name (``zelvo.parameters()`` lists them):
    ValueError for an unknown name (with the nearest ones) or a value out of range. They
    are kept when a file is loaded; every other parameter comes from the file.
    """

    # No attributes beyond the world's own: a misspelt one (``w.selected_being = 2``)
    # raises AttributeError instead of being kept and ignored.
    __slots__ = ()

    def __init__(self, seed=None, threads=None, max_beings=None, params=None):
        if self._made:
            raise RuntimeError("this zelvo.World is made already: make another for another start")
        super().__init__(seed, threads, max_beings, None, _param_pairs(params))
        self._warn_capacity()

    def _warn_capacity(self):
        """Warns, as zelvo-cli does, when the machine refused the memory for the slots
        asked for and the world was made with fewer."""
        if self.capacity != self._capacity_requested:
            warnings.warn(f"memory for {self._capacity_requested} beings was refused; the world holds "
                          f"{self.capacity}", RuntimeWarning, stacklevel=3)

    @property
    def params(self):
        """Every parameter's value, by name, as a read-only mapping."""
        return types.MappingProxyType(self._params)

    @classmethod
    def resume(cls, path, threads=None, params=None):
        """The world of a checkpoint (``checkpoint`` or ``zelvo-cli --checkpoint``),
        going on exactly as the run that wrote it would have: its ``seed`` is that run's
        start second and its ``cycles`` the cycles that run had done, its parameters the
        checkpoint's but for those given in ``params``. OSError when the file cannot be
        read, FileError with the reason when it is no checkpoint."""
        world = cls.__new__(cls)
        try:
            _World.__init__(world, None, threads, None, os.fspath(path), _param_pairs(params))
        except _ResumeRefused as refused:
            raise FileError(f"cannot resume from {os.fspath(path)}", [str(refused)]) from None
        return world

    def __repr__(self):
        return (f"<zelvo.World seed={self.seed} cycles={self.cycles} population={self.population} "
                f"day={self.day} time={self.time}>")

    def load(self, path):
        """Loads a native simulation file and restarts the world around it (the clock's
        count of cycles goes on). OSError when it cannot be read, FileError when it is
        not a simulation file, saying why (a checkpoint, which World.resume reads; more
        beings than the world has slots, with the max_beings that takes them; the
        reader's messages); the world is unchanged then."""
        with open(os.fspath(path), "rb") as f:  # a path, never a file descriptor
            contents = f.read()
        status, messages = self._read(contents)
        if status != 0:
            name = os.fspath(path)
            kind, beings, needed, text = self._refusal(contents, len(messages))
            if kind == "checkpoint":
                raise FileError(f"{name} is a checkpoint, not a simulation file: use zelvo.World.resume({name!r})")
            if kind == "too_many_beings":
                more = (f"make the world with max_beings={needed} or more" if needed
                        else "no world can take so many (at most 19999)")
                raise FileError(f"{name} holds {beings} beings, more than this world's {self.capacity} slots can "
                                f"take: {more}", messages)
            if kind == "other":
                raise FileError(f"{name} cannot be loaded: {text}", messages)
            raise FileError(f"{name} is not a simulation file that can be loaded", messages)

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
        ``pathlib.Path``, a str naming a file that exists, or a str of one line with
        none of ``{ } ; =`` in it, which no script can be), bytes, or the script's
        text. ScriptError with the compiler's messages when it does not compile; the
        script loaded before is dropped either way."""
        if isinstance(source, os.PathLike) or (isinstance(source, str) and (os.path.isfile(source) or
                                                                            _path_like(source))):
            with open(source, "rb") as f:  # FileNotFoundError for a path that names no file
                contents = f.read()
        elif isinstance(source, str):
            contents = source.encode()
        else:
            contents = bytes(source)
        status, messages = self._script(contents)
        if status != 0:
            raise ScriptError("the script does not compile", messages)

    def summary(self):
        """What ``zelvo-cli --summary`` prints, as a dict with the same keys and values.
        A world of Python has no cycles asked for: ``cycles_asked`` and ``cycles_run``
        are both its ``cycles``, ``ended`` is "completed", and ``script`` the failure
        (cycle, being, line, message) of a script that was dropped, else None."""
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
        if isinstance(mode, str):
            number = BRAIN_MODES.get(mode)
        else:
            number = None if isinstance(mode, bool) else operator.index(mode)  # TypeError for a float
        if number not in _MODE_NAMES:
            raise ValueError(f"brain_mode {mode!r} is none of 'fear', 'desire' and 'normal' (or 1, 2, 3)")
        self._brain_mode = number

    def step(self, cycles=1, progress=None):
        """Steps ``cycles`` cycles. A long step shows a progress bar in a notebook or on a
        terminal; ``progress=False`` keeps it silent, ``True`` shows it anywhere."""
        with _progress.Bar(cycles, "cycles", "step", progress) as bar:
            super().step(cycles, bar.callback())

    def run(self, cycles, every=None, reporters=None, events=False, meetings=False, as_frame=False,
            progress=None):
        """Steps ``cycles`` cycles and returns the time series of ``zelvo-cli --stats``:
        a row now (cycle 0), one every ``every`` cycles and one at the end, with the same
        columns; a dict of numpy arrays, or a pandas DataFrame with ``as_frame=True``.
        ``progress`` as for ``step``.

        ``reporters`` maps column names to functions of the world that give a number:
        each is called at every row, on the world as it stands at that row's cycle, and
        its values become a column after the runner's. With ``events=True`` the result is
        the pair (series, events): the births and deaths (and meetings with
        ``meetings=True``) of the same cycles, as ``events`` gives them."""
        every = every or 0
        with _progress.Bar(cycles, "cycles", "run", progress) as bar:
            if not reporters:
                header, rows, columns, _ = self._run(cycles, every, events, meetings, bar.callback())
                series = _frame(self._series(header, rows), as_frame)
                return (series, self._event_table(columns, as_frame)) if events else series
            reporters = dict(reporters)
            for name in reporters:
                if not callable(reporters[name]):
                    raise TypeError(f"reporter {name!r} is not a function of the world")
            values = {name: [] for name in reporters}

            def report():
                for name, function in reporters.items():
                    values[name].append(function(self))

            # One call a row, so that every reporter sees the world of its row's cycle; the
            # rows are those one call would give (births and deaths since the row before).
            header, rows, columns, _ = self._run(0, 0, events, meetings)
            chunks = [columns] if events else []
            report()
            done, step = 0, every or cycles
            while done < cycles:
                n = min(step, cycles - done)
                moved = None if bar.callback() is None else (lambda k, base=done: bar.update(base + k))
                _, more, columns, _ = self._run(n, 0, events, meetings, moved)
                first, rest = more[-1].split(",", 1)
                rows.append(f"{int(first) + done},{rest}")
                done += n
                chunks += [columns] if events else []
                report()
        table = self._series(header, rows)
        for name, column in values.items():
            table[name] = np.asarray(column)
        series = _frame(table, as_frame)
        if not events:
            return series
        merged = {key: np.concatenate([c[key] for c in chunks]) for key in chunks[0]}
        return series, self._event_table(merged, as_frame)

    def lineage(self, format=None, path=None):
        """The family table of every being since the world was made (or resumed, or
        last loaded), as ``zelvo-cli --lineage`` writes it for a run. With no format, a
        pandas DataFrame of the csv table, typed as ``read_lineage`` types it; with a
        format of ``LINEAGE_FORMATS`` ("csv", "alife", "newick", "newick-paternal"),
        that file's text; with ``path``, that text (csv by default) written to the file,
        and None returned."""
        if format is None and path is None:
            return _lineage_frame(io.StringIO(self._lineage("csv")))
        text = self._lineage(format or "csv")
        if path is None:
            return text
        with open(os.fspath(path), "w", encoding="ascii", newline="") as f:
            f.write(text)
        return None

    def picture(self):
        """One frame of both views side by side, (512, 768, 3) RGB: the terrain view on
        the left, the map view at the top right."""
        return _notebook.views(self)

    def _repr_png_(self):
        return _notebook.png(_notebook.views(self))

    def _repr_html_(self):
        return _notebook.html(self)

    def events(self, cycles, meetings=False, as_frame=False, progress=None):
        """Steps ``cycles`` cycles and returns their births and deaths (and meetings with
        ``meetings=True``) in the order they happened, with the columns of
        ``zelvo-cli --events`` but ``sex`` and ``genes`` (``female`` and ``genes`` read them
        from ``identity``): ``event`` and ``cause`` as text, the rest int64, the fields that
        do not belong to an event's kind 0 (``cause`` ""). ``cycle`` is the world's count
        of cycles at the event, that cycle included. A dict of numpy arrays, or a pandas
        DataFrame with ``as_frame=True``. ``progress`` as for ``step``."""
        with _progress.Bar(cycles, "cycles", "events", progress) as bar:
            columns = self._events(cycles, meetings, bar.callback())
        return self._event_table(columns, as_frame)

    @staticmethod
    def _event_table(columns, as_frame):
        """The engine's event columns with ``event`` and ``cause`` as text."""
        columns = dict(columns)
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

    def being_table(self, as_frame=None):
        """A copy of the living beings with what the raw fields imply: ``female``, the
        genes ``gene0`` .. ``gene7`` and one boolean column a state flag, with the run's
        ``serial`` of each being first. A pandas DataFrame when pandas is there (as_frame
        None or True), else a dict of numpy arrays."""
        beings = self.beings
        table = {"serial": self.serials}
        table.update({name: beings[name].copy() for name in beings.dtype.names if beings[name].ndim == 1})
        table["female"] = female(beings["id_number"])
        for g, column in enumerate(genes(beings["id_number"]).T):
            table[f"gene{g}"] = column
        for name, flag in _FLAGS.items():
            table[name] = (beings["state"] & flag) != 0
        if as_frame is None:
            try:
                return _frame(table, True)
            except ImportError:
                return table
        return _frame(table, as_frame)


def _lineage_frame(source):
    """The csv family table as a DataFrame: serials and cycles as int64, the parents'
    serials, the death cycle and the age as nullable Int64 (<NA> for the beings of the
    start and for the living), cause, sex and genes as text."""
    import pandas
    table = pandas.read_csv(source, dtype={"genes": str, "cause": str, "sex": str}, keep_default_na=False,
                            na_values={"mother_serial": [""], "father_serial": [""], "died": [""],
                                       "age_days": [""]})
    for column in ("mother_serial", "father_serial", "died", "age_days"):
        table[column] = table[column].astype("Int64")
    return table


def _newick_frame(text):
    """A Newick tree of read_lineage: one row a named node, its parent's name (<NA>
    under the root) and its distance from the root, the branch lengths summed."""
    import pandas
    names, lengths, below = [], [], []  # one entry a node; `below` lists its children
    groups = [[]]  # the children of every "(" still open, the root's outermost
    roots = []

    def label(i):
        """The node whose name and length start at i: its row and where it ends."""
        j = i
        while j < len(text) and text[j] not in ",();":
            j += 1
        name, _, length = text[i:j].strip().partition(":")
        if not name:
            return None, j
        names.append(int(name))
        lengths.append(int(float(length)) if length else 0)
        below.append([])
        return len(names) - 1, j

    i = 0
    while i < len(text) and text[i] != ";":
        c = text[i]
        if c == "(":
            groups.append([])
            i += 1
        elif c in ", \t\r\n":
            i += 1
        elif c == ")":
            children = groups.pop()
            row, i = label(i + 1)
            if row is None:  # the unnamed root
                roots.extend(children)
            else:
                below[row] = children
                groups[-1].append(row)
        else:
            row, i = label(i)
            groups[-1].append(row)
    roots.extend(groups[0])
    parent, born = [None] * len(names), [0] * len(names)
    todo = [(row, None, 0) for row in roots]
    while todo:
        row, up, base = todo.pop()
        parent[row], born[row] = up, base + lengths[row]
        todo.extend((child, names[row], born[row]) for child in below[row])
    table = pandas.DataFrame({"serial": names, "parent_serial": pandas.array(parent, dtype="Int64"),
                              "born": np.array(born, dtype=np.int64)})
    return table.sort_values("serial").reset_index(drop=True)


def read_lineage(path):
    """Reads a family table's file of any of ``LINEAGE_FORMATS``. The csv and alife files
    give the csv table (``alife``'s ``id``, ``ancestor_list``, ``origin_time`` and
    ``destruction_time`` turned back into serials, parents and cycles), typed as
    ``World.lineage()`` types it; a Newick file gives ``serial``, ``parent_serial`` (the
    mother, or the father of a paternal tree; <NA> for the beings of the start) and
    ``born``, the branch lengths summed from the root."""
    with open(os.fspath(path), encoding="ascii") as f:
        text = f.read()
    first = text.split("\n", 1)[0]
    if first.startswith("serial,"):
        return _lineage_frame(io.StringIO(text))
    if first.startswith("id,ancestor_list,"):
        return _alife_frame(text)
    if text.lstrip().startswith("("):
        return _newick_frame(text)
    raise ValueError(f"{os.fspath(path)} is no family table of zelvo (csv, alife or newick)")


def _alife_frame(text):
    """The csv table from the alife file's columns, typed as _lineage_frame types it."""
    import pandas
    alife = pandas.read_csv(io.StringIO(text), dtype=str, keep_default_na=False)

    def whole(column, absent):
        return pandas.array([None if v == absent else int(v) for v in alife[column]], dtype="Int64")

    parents = [[] if a == "[none]" else [int(p) for p in a.strip("[]").split(",")] for a in alife["ancestor_list"]]
    table = pandas.DataFrame({"serial": alife["id"].astype(np.int64)})
    table["mother_serial"] = pandas.array([p[0] if p else None for p in parents], dtype="Int64")
    table["father_serial"] = pandas.array([p[1] if len(p) > 1 else None for p in parents], dtype="Int64")
    table["born"] = alife["origin_time"].astype(np.int64)
    table["died"] = whole("destruction_time", "inf")
    table["cause"] = alife["cause"]
    table["age_days"] = whole("age_days", "")
    table["identity"] = alife["identity"].astype(np.int64)
    table["sex"] = alife["sex"]
    table["genes"] = alife["genes"]
    return table


def show(world, cycles, every=100):
    """Steps ``world`` ``cycles`` cycles in a notebook, showing both views after every
    ``every`` cycles as one picture updated in place (IPython's display updates, no
    widget library). Returns the number of pictures shown."""
    return _notebook.show(world, cycles, every)


from . import phylogeny  # noqa: E402
from ._sweep import sweep  # noqa: E402  (sweeps build on World)
from ._experiment import experiment, ExperimentError  # noqa: E402  (and experiments too)
