# Measures of a run's family table: generations, the lines of the founders, pedigree
# relatedness, the most recent common ancestors of the living and the abundance of each
# genotype over time, and a drawing of the tree. Every function takes the table as
# World.lineage() or read_lineage() gives it (or a path to read); reading and writing
# the files is in __init__.py.
"""Phylogenies of the family table.

A *founder* is a being of the table without parents (a being of the start). The *line*
of a founder f is f and every being with a parent in the line. A being is *living* at
cycle t when ``born <= t`` and it has not died by t (``died`` empty or ``died > t``).
The formulas are those of docs/experiments.md.
"""
import numpy as np

__all__ = ["generations", "lines", "living_lines", "relatedness", "kinship", "mrca", "genotypes", "draw_tree"]

DAY = 1440  # cycles a day: the default step of the series over time


class _Family:
    """The table as arrays in serial order: the positions of each being's mother and
    father (-1 when not in the table), birth and death cycles (death +inf while alive)."""

    def __init__(self, table):
        from . import read_lineage
        if not hasattr(table, "columns"):
            table = read_lineage(table)
        table = table.sort_values("serial")
        self.table = table.reset_index(drop=True)
        self.serial = self.table["serial"].to_numpy(np.int64)
        position = {int(s): k for k, s in enumerate(self.serial)}

        def parents(column):
            values = self.table[column].astype("Int64").fillna(0).to_numpy(np.int64)
            return np.array([position.get(int(v), -1) for v in values], dtype=np.int64)

        self.mother = parents("mother_serial")
        self.father = parents("father_serial")
        self.born = self.table["born"].to_numpy(np.int64)
        self.died = self.table["died"].astype("Float64").fillna(np.inf).to_numpy(np.float64)
        self.count = len(self.serial)

    def founders(self):
        return np.flatnonzero((self.mother < 0) & (self.father < 0))

    def living(self, at):
        """Who lives at cycle `at`; None: those without a death (alive at the table's end)."""
        if at is None:
            return np.isinf(self.died)
        return (self.born <= at) & (self.died > at)

    def end(self):
        deaths = self.died[np.isfinite(self.died)]
        return int(max(self.born.max(initial=0), deaths.max(initial=0)))

    def times(self, every, end):
        end = self.end() if end is None else int(end)
        start = int(self.born.min(initial=0))
        cycles = list(range(start, end + 1, int(every)))
        if not cycles or cycles[-1] != end:
            cycles.append(end)
        return np.array(cycles, dtype=np.int64)

    def depths(self):
        """(beings, founders): the generations from each founder down to each being,
        -1 when the being is not of that founder's line."""
        founders = self.founders()
        depth = np.full((self.count, len(founders)), -1, dtype=np.int64)
        depth[founders, np.arange(len(founders))] = 0
        none = np.full(len(founders), -1, dtype=np.int64)
        for k in range(self.count):  # parents come before their children in serial order
            if self.mother[k] < 0 and self.father[k] < 0:
                continue
            above = np.maximum(depth[self.mother[k]] if self.mother[k] >= 0 else none,
                               depth[self.father[k]] if self.father[k] >= 0 else none)
            depth[k] = np.where(above >= 0, above + 1, -1)
        return founders, depth


def generations(table):
    """The generation of every being, a pandas Series by serial: 0 for a founder, else
    1 + the larger of its parents' generations (the longest descent from any founder)."""
    import pandas
    family = _Family(table)
    _, depth = family.depths()
    return pandas.Series(depth.max(axis=1, initial=0), index=pandas.Index(family.serial, name="serial"),
                         name="generation")


def lines(table):
    """One row a founder's line (indexed by the founder's serial): ``members`` (the
    founder and its descendants), ``generations`` (1 + the longest descent from the
    founder within the line), ``living`` (members alive at the table's end) and ``last``
    (the last cycle a member lived: the table's end while one lives)."""
    import pandas
    family = _Family(table)
    founders, depth = family.depths()
    member = depth >= 0
    alive = family.living(None)
    lasting = np.where(alive, family.end(), family.died)
    return pandas.DataFrame({
        "members": member.sum(axis=0),
        "generations": depth.max(axis=0) + 1,
        "living": (member & alive[:, None]).sum(axis=0),
        "last": [int(lasting[member[:, f]].max()) for f in range(len(founders))],
    }, index=pandas.Index(family.serial[founders], name="founder"))


def living_lines(table, every=DAY, end=None):
    """The number of living lines over time, a DataFrame with ``cycle``, ``beings`` (the
    living) and ``lines``: L(t) = the number of founders f whose line has a member living
    at cycle t. Rows at the first birth cycle, every `every` cycles and at `end` (the
    last birth or death of the table when None)."""
    import pandas
    family = _Family(table)
    _, depth = family.depths()
    member = (depth >= 0).astype(np.int64)
    cycles = family.times(every, end)
    rows = {"cycle": cycles, "beings": [], "lines": []}
    for t in cycles:
        alive = family.living(t).astype(np.int64)
        rows["beings"].append(int(alive.sum()))
        rows["lines"].append(int(np.count_nonzero(alive @ member)))
    return pandas.DataFrame(rows)


def kinship(table):
    """The pedigree kinship coefficients phi of every pair, a (beings, beings) numpy array
    in serial order: phi(a, a) = (1 + phi(mother, father)) / 2, and for a not an ancestor
    of b, phi(a, b) = (phi(mother(a), b) + phi(father(a), b)) / 2; founders (and parents
    not in the table) are unrelated, phi = 0. It takes 8 bytes a pair."""
    return _kinship(_Family(table))


def _kinship(family):
    n = family.count
    phi = np.zeros((n, n))
    for k in range(n):  # every earlier being is no descendant of k
        m, f = family.mother[k], family.father[k]
        row = np.zeros(k)
        if m >= 0:
            row += phi[m, :k]
        if f >= 0:
            row += phi[f, :k]
        phi[k, :k] = phi[:k, k] = row / 2
        phi[k, k] = (1 + (phi[m, f] if m >= 0 and f >= 0 else 0)) / 2
    return phi


def relatedness(table, at=None):
    """The mean pedigree relatedness of the living: r(a, b) = 2 phi(a, b) (see
    ``kinship``; 1/2 for full siblings and between parent and child, 1/4 for half
    siblings), averaged over every pair of two distinct beings living at cycle `at` (at
    the table's end when None). NaN with fewer than two living."""
    family = _Family(table)
    alive = np.flatnonzero(family.living(at))
    if len(alive) < 2:
        return float("nan")
    phi = _kinship(family)[np.ix_(alive, alive)]
    pairs = len(alive) * (len(alive) - 1)
    return float(2 * (phi.sum() - np.trace(phi)) / pairs)


def mrca(table, at=None):
    """The most recent common ancestors of the beings living at cycle `at` (at the
    table's end when None), as rows of the table: the beings that are an ancestor (or
    the being itself) of every living being, and ancestors of no other such being. With
    two parents to each child there may be several (both parents of a family); none
    when the living descend from more than one founder's line only."""
    family = _Family(table)
    alive = np.flatnonzero(family.living(at))
    if len(alive) == 0:
        return family.table.iloc[[]]
    ancestry = np.eye(family.count, dtype=bool)  # row k: k and all its ancestors
    for k in range(family.count):
        for parent in (family.mother[k], family.father[k]):
            if parent >= 0:
                ancestry[k] |= ancestry[parent]
    common = np.logical_and.reduce(ancestry[alive], axis=0)
    candidates = np.flatnonzero(common)
    # A common ancestor that is an ancestor of another common ancestor is not the latest.
    below = ancestry[np.ix_(candidates, candidates)] & ~np.eye(len(candidates), dtype=bool)
    latest = candidates[~below.any(axis=0)]
    return family.table.iloc[latest].reset_index(drop=True)


def genotypes(table, every=DAY, end=None):
    """The genotype abundance table: one row a time (index ``cycle``), one column a
    whole genotype (the eight genes as in ``genes``), N_g(t) = the number of beings of
    genotype g living at cycle t. Columns from the most abundant over the rows."""
    import pandas
    family = _Family(table)
    kinds = family.table["genes"].astype(str).to_numpy()
    names, which = np.unique(kinds, return_inverse=True)
    cycles = family.times(every, end)
    counts = np.zeros((len(cycles), len(names)), dtype=np.int64)
    for row, t in enumerate(cycles):
        counts[row] = np.bincount(which[family.living(t)], minlength=len(names))
    order = np.lexsort((names, -counts.sum(axis=0)))
    return pandas.DataFrame(counts[:, order], index=pandas.Index(cycles, name="cycle"),
                            columns=pandas.Index(names[order], name="genes"))


def draw_tree(table, parent="mother", ax=None, days=True):
    """Draws the tree of `parent` ("mother" or "father") with matplotlib: each being a
    horizontal life line from its birth to its death (or the table's end), joined to its
    parent's line at its birth; the founders' lines in order, each family under its
    parent. The time axis is in days (`days=False`: cycles). Returns the axes."""
    if parent not in ("mother", "father"):
        raise ValueError("parent must be 'mother' or 'father'")
    import matplotlib.pyplot as plt
    from matplotlib.collections import LineCollection
    family = _Family(table)
    up = family.mother if parent == "mother" else family.father
    children = [[] for _ in range(family.count)]
    roots = []
    for k in range(family.count):
        (children[up[k]] if up[k] >= 0 else roots).append(k)
    # Rows in depth-first order, each being above its children.
    row = np.zeros(family.count)
    stack, next_row = list(reversed(roots)), 0
    while stack:
        k = stack.pop()
        row[k] = next_row
        next_row += 1
        stack.extend(reversed(children[k]))
    scale = DAY if days else 1
    end = family.end()
    last = np.where(np.isinf(family.died), end, family.died)
    lives = [[(family.born[k] / scale, row[k]), (last[k] / scale, row[k])] for k in range(family.count)]
    joins = [[(family.born[k] / scale, row[up[k]]), (family.born[k] / scale, row[k])]
             for k in range(family.count) if up[k] >= 0]
    if ax is None:
        _, ax = plt.subplots(figsize=(10, max(3, min(40, family.count / 12))))
    ax.add_collection(LineCollection(lives, linewidths=1.2, colors="tab:blue"))
    ax.add_collection(LineCollection(joins, linewidths=0.6, colors="tab:grey"))
    alive = np.isinf(family.died)
    ax.plot(last[alive] / scale, row[alive], ".", markersize=3, color="tab:green", label="living")
    ax.set_xlim(family.born.min(initial=0) / scale, end / scale * 1.01 + 1e-9)
    ax.set_ylim(next_row, -1)
    ax.set_yticks([])
    ax.set_xlabel("day" if days else "cycle")
    ax.set_title(f"the {'maternal' if parent == 'mother' else 'paternal'} tree of {family.count} beings")
    ax.legend(loc="lower left")
    return ax
