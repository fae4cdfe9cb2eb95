# Progress bars of long calls (stepping, runs, sweeps, experiments): tqdm's, on a
# terminal and in a notebook, and nothing where no one watches or when asked for
# silence. What is counted and when is the caller's.
import numbers
import sys

# Seconds a call runs before its bar shows: short calls stay silent.
DELAY = 1.0


def in_notebook():
    """Whether this Python is the kernel of a notebook (Jupyter or nbclient)."""
    shell = sys.modules.get("IPython")
    if shell is None:
        return False
    ip = shell.get_ipython()
    return ip is not None and getattr(ip, "kernel", None) is not None


def wanted(progress):
    """Whether a bar is to be drawn: `progress` True or False says so; None (the
    default) draws one in a notebook or on a terminal, unless the environment variable
    ZELVO_PROGRESS is 0."""
    if progress is not None:
        return bool(progress)
    import os
    if os.environ.get("ZELVO_PROGRESS") == "0":
        return False
    return in_notebook() or sys.stderr.isatty()


class _DisplayLine:
    """Where a bar writes in a notebook: each state of the bar replaces the one before in
    one display output, updated in place (a stream would keep every state)."""

    encoding = "utf-8"

    def __init__(self):
        self.handle = None

    def write(self, text):
        line = text.strip("\r\n")
        if not line.strip():
            return  # the blanking of a closed bar: its last state stays shown
        from IPython.display import display
        if self.handle is None:
            self.handle = display({"text/plain": line}, raw=True, display_id=True)
        else:
            self.handle.update({"text/plain": line}, raw=True)

    def flush(self):
        pass


_BAR_CLASS = []


def _bar_class():
    """tqdm's bar without its monitor thread, or None without tqdm. The monitor outlives
    every bar and is joined at the interpreter's exit, where it can wait for tqdm's lock
    for ever; the bars here are updated by their calls and need no monitor."""
    if not _BAR_CLASS:
        try:
            from tqdm import tqdm
        except ImportError:
            _BAR_CLASS.append(None)
        else:
            _BAR_CLASS.append(type("QuietBar", (tqdm,), {"monitor_interval": 0}))
    return _BAR_CLASS[0]


class Bar:
    """A bar of `total` `unit`s; `update(done)` moves it to `done`, `close()` ends it.
    Silent (and free of tqdm) when not wanted, when tqdm is missing, or when `total` is
    no count (the call it belongs to refuses that value itself). `progress` is True,
    False or None; anything else is a TypeError."""

    def __init__(self, total, unit, description, progress):
        self.bar = None
        if progress is not None and not isinstance(progress, bool):
            raise TypeError(f"progress must be True, False or None, not {type(progress).__name__}")
        if not wanted(progress):
            return
        if isinstance(total, bool) or not isinstance(total, numbers.Integral) or total < 0:
            return
        bar_class = _bar_class()
        if bar_class is None:
            return
        # The text bar: on standard error, or in a notebook into one display of its own,
        # so that no widget library is needed.
        notebook = in_notebook()
        self.bar = bar_class(total=int(total), unit=unit, desc=description, delay=0 if progress else DELAY,
                             file=_DisplayLine() if notebook else sys.stderr, dynamic_ncols=not notebook,
                             ncols=80 if notebook else None)

    def update(self, done):
        if self.bar is not None:
            self.bar.update(done - self.bar.n)

    def close(self):
        if self.bar is not None:
            self.bar.close()
            self.bar = None

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def callback(self):
        """What the compiled steps take: a function of the cycles done, or None."""
        return None if self.bar is None else self.update
