# The family table of a world in the runner's formats: the ALife file of a 50,000-cycle
# run read back by pandas, its Newick trees read by DendroPy, every format read back by
# read_lineage, the runner's files equal to the World's, and the table started again by
# a load; and the phylogeny measures of that run.
import math
import subprocess
import threading

import numpy as np
import pandas
import pytest

from conftest import CLI, cli

RUN_CYCLES = 50000
SEED = 7


@pytest.fixture(scope="module")
def run(tmp_path_factory):
    """A 50,000-cycle world and the runner's alife file of the same run, made side by
    side: (world, the runner's alife text)."""
    import zelvo
    folder = tmp_path_factory.mktemp("lineage")
    runner = subprocess.Popen([CLI, "--seed", str(SEED), "--cycles", str(RUN_CYCLES), "--threads", "1",
                               "--lineage", str(folder / "run.alife"), "--lineage-format", "alife"],
                              stderr=subprocess.PIPE, text=True)
    world = zelvo.World(seed=SEED, threads=1)
    world.step(RUN_CYCLES, progress=False)
    _, err = runner.communicate()
    assert runner.returncode == 0, err
    return world, (folder / "run.alife").read_text()


def test_the_runner_and_the_world_write_the_same_file(run):
    world, alife = run
    assert world.lineage("alife") == alife


def test_alife_read_back_by_pandas(run, tmp_path):
    world, alife = run
    (tmp_path / "run.alife").write_text(alife)
    read = pandas.read_csv(tmp_path / "run.alife")
    table = world.lineage()
    assert list(read.columns[:4]) == ["id", "ancestor_list", "origin_time", "destruction_time"]
    assert len(read) == len(table) and (table["mother_serial"].notna()).sum() > 0  # children were born
    earlier = set()
    for row in read.itertuples():
        if row.ancestor_list == "[none]":
            parents = []
        else:
            parents = [int(p) for p in row.ancestor_list.strip("[]").split(",")]
            assert parents and all(p in earlier for p in parents), row
        earlier.add(row.id)
        assert row.origin_time <= RUN_CYCLES
    # The rows are the csv table's: serials, parents, births and deaths.
    assert read["id"].tolist() == table["serial"].tolist()
    founders = table["mother_serial"].isna() & table["father_serial"].isna()
    assert (read["ancestor_list"] == "[none]").tolist() == founders.tolist()
    expected = [f"[{m}, {f}]" if not founder else "[none]"
                for m, f, founder in zip(table["mother_serial"], table["father_serial"], founders)]
    assert read["ancestor_list"].tolist() == expected
    assert read["origin_time"].tolist() == table["born"].tolist()
    living = table["died"].isna()
    assert (read["destruction_time"] == float("inf")).tolist() == living.tolist()
    assert read["destruction_time"][~living].astype("int64").tolist() == table["died"][~living].tolist()


@pytest.mark.parametrize("form,parent", [("newick", "mother_serial"), ("newick-paternal", "father_serial")])
def test_newick_read_by_dendropy(run, tmp_path, form, parent):
    dendropy = pytest.importorskip("dendropy")
    world, _ = run
    table = world.lineage().set_index("serial")
    (tmp_path / "tree.nwk").write_text(world.lineage(form))
    tree = dendropy.Tree.get(path=str(tmp_path / "tree.nwk"), schema="newick", rooting="force-rooted",
                             suppress_internal_node_taxa=False, suppress_leaf_node_taxa=False)
    nodes = [node for node in tree.preorder_node_iter() if node is not tree.seed_node]
    serials = [int(node.taxon.label) for node in nodes]
    assert sorted(serials) == table.index.tolist()  # one node a being
    for node, serial in zip(nodes, serials):
        above = node.parent_node
        expected = table.at[serial, parent]
        if above is tree.seed_node:
            assert pandas.isna(expected), serial
            assert node.edge.length == table.at[serial, "born"]
        else:
            assert int(above.taxon.label) == expected, serial
            assert node.edge.length == table.at[serial, "born"] - table.at[expected, "born"]


@pytest.mark.parametrize("form", ["csv", "alife", "newick", "newick-paternal"])
def test_read_lineage_reads_every_format(zelvo, run, tmp_path, form):
    world, _ = run
    table = world.lineage()
    world.lineage(form, path=tmp_path / "family")
    read = zelvo.read_lineage(tmp_path / "family")
    if form.startswith("newick"):
        parent = "father_serial" if form == "newick-paternal" else "mother_serial"
        assert read["serial"].tolist() == table["serial"].tolist()
        assert read["parent_serial"].equals(table[parent].rename("parent_serial"))
        assert read["born"].tolist() == table["born"].tolist()
    else:
        pandas.testing.assert_frame_equal(read, table)


def test_genes_keep_their_eight_digits(run):
    world, _ = run
    table = world.lineage()
    males = table[table["sex"] == "M"]
    assert len(males) > 0 and all(g[0] != "3" for g in males["genes"])
    for identity, genes in zip(table["identity"], table["genes"]):
        digits = [d for d in genes if d.isdigit()]  # gene 0 first, in the file's form
        assert len(digits) == 8
        assert sum(int(d) << (2 * g) for g, d in enumerate(digits)) == identity


def test_a_load_starts_the_table_again(zelvo, tmp_path):
    w = zelvo.World(seed=3, threads=1)
    w.step(50, progress=False)
    w.save(tmp_path / "w.txt")
    before = w.lineage()
    assert before["serial"].tolist() == list(range(1, w.population + 1))
    w.load(tmp_path / "w.txt")
    after = w.lineage()
    assert after["serial"].tolist() == list(range(1, w.population + 1))
    assert after["born"].eq(0).all() and after["mother_serial"].isna().all()
    # The runner's table after --load of that file is the same one.
    done = cli("--seed", 3, "--load", tmp_path / "w.txt", "--cycles", 0, "--lineage", "-")
    assert w.lineage("csv") == done.stdout


def test_a_bad_format_is_refused(zelvo):
    w = zelvo.World(seed=1, threads=1)
    with pytest.raises(ValueError, match="csv, alife, newick or newick-paternal"):
        w.lineage("nexml")


def test_lineage_while_another_thread_steps_is_refused(zelvo):
    w = zelvo.World(seed=1, threads=1)
    stepping = threading.Thread(target=w.step, args=(400,), kwargs={"progress": False})
    stepping.start()
    refused = 0
    while stepping.is_alive():
        try:
            w.lineage("csv")
        except RuntimeError as error:
            assert "stepping in another thread" in str(error)
            refused += 1
    stepping.join()
    assert refused > 0


def test_phylogeny_of_the_run(zelvo, run):
    w, _ = run
    table = w.lineage()
    p = zelvo.phylogeny
    assert table["mother_serial"].notna().any()
    counts = p.genotypes(table, every=1440)
    series = p.living_lines(table, every=1440)
    # Every living being has one genotype; no more lines live than beings, nor founders.
    assert counts.sum(axis=1).tolist() == series["beings"].tolist()
    assert (series["lines"] <= series["beings"]).all()
    assert series["lines"].max() <= (table["mother_serial"].isna()).sum()
    assert series["beings"].iloc[-1] == w.population
    # Relatedness lies between 0 and 1 (no being is its own parent); a child and either
    # parent are related by at least 1/2, more when the parents are related (here sons
    # father children with their mother within days of their birth).
    assert 0 < p.relatedness(table) < 1 and p.relatedness(table, 0) == 0
    phi = p.kinship(table)
    assert ((0.5 <= np.diag(phi)) & (np.diag(phi) <= 1)).all()
    position = {s: k for k, s in enumerate(table["serial"])}
    children = table[table["mother_serial"].notna()]
    assert len(children) > 0
    for child, mother, father in zip(children["serial"], children["mother_serial"], children["father_serial"]):
        assert 2 * phi[position[child], position[mother]] >= 0.5
        assert 2 * phi[position[child], position[father]] >= 0.5
    assert math.isnan(p.relatedness(table.iloc[:1]))
    # Each most recent common ancestor is an ancestor (or the being itself) of every
    # living being, found here by walking up the parents one being at a time.
    parents = {s: {m, f} - {None} for s, m, f in zip(table["serial"], table["mother_serial"].astype(object),
                                                    table["father_serial"].astype(object))}
    parents = {s: {int(q) for q in ps if not pandas.isna(q)} for s, ps in parents.items()}

    def ancestry(serial):
        seen, todo = {serial}, [serial]
        while todo:
            for q in parents[todo.pop()]:
                if q not in seen:
                    seen.add(q)
                    todo.append(q)
        return seen

    living = table.loc[table["died"].isna(), "serial"].tolist()
    common = set.intersection(*(ancestry(s) for s in living))
    latest = {c for c in common if not any(c in ancestry(o) for o in common - {c})}
    assert sorted(latest) == p.mrca(table)["serial"].tolist()


def test_a_resumed_world_keeps_the_runners_table(zelvo, tmp_path):
    # The table of a resume starts from the beings alive in the checkpoint, as the
    # runner's --resume does, and both number the later events alike.
    w = zelvo.World(seed=12, threads=1)
    w.step(300, progress=False)
    w.checkpoint(tmp_path / "w.zck")
    again = zelvo.World.resume(tmp_path / "w.zck", threads=1)
    again.step(200, progress=False)
    done = cli("--resume", tmp_path / "w.zck", "--cycles", 200, "--lineage", "-", "--lineage-format", "alife")
    assert again.lineage("alife") == done.stdout
    assert again.lineage()["serial"].tolist() == list(range(1, w.population + 1))
