# The measures of zelvo.phylogeny on a small family worked by hand: generations, lines,
# living lines, pedigree relatedness, the most recent common ancestors and the genotype
# abundance table (test_lineage.py checks them on a real run).
import numpy as np
import pytest

# Founders 1 (F), 2 (M), 3 (M) and 8 (F, childless, dead at 25). 4 and 5 are full
# siblings of 1 and 2; 6 their half-sibling by 1 and 3; 7 the child of the siblings 5
# and 4. Deaths: 8 at 25, 1 at 50, 2 at 60, 3 at 70, 6 at 80; 4, 5 and 7 live on.
FAMILY = """serial,mother_serial,father_serial,born,died,cause,age_days,identity,sex,genes
1,,,0,50,no_energy,0,3,F,30000000
2,,,0,60,no_energy,0,2,M,20000000
3,,,0,70,no_energy,0,2,M,20000000
4,1,2,10,,,,2,M,20000000
5,1,2,20,,,,3,F,30000000
6,1,3,30,80,no_energy,0,2,M,20000000
7,5,4,40,,,,15,F,33000000
8,,,0,25,old_age,0,3,F,30000000
"""


@pytest.fixture
def family(zelvo, tmp_path):
    (tmp_path / "family.csv").write_text(FAMILY)
    return zelvo.read_lineage(tmp_path / "family.csv")


def test_generations_and_lines(zelvo, family):
    p = zelvo.phylogeny
    assert p.generations(family).to_dict() == {1: 0, 2: 0, 3: 0, 4: 1, 5: 1, 6: 1, 7: 2, 8: 0}
    lines = p.lines(family)
    assert lines.index.tolist() == [1, 2, 3, 8]
    assert lines["members"].tolist() == [5, 4, 2, 1]      # {1,4,5,6,7} {2,4,5,7} {3,6} {8}
    assert lines["generations"].tolist() == [3, 3, 2, 1]
    assert lines["living"].tolist() == [3, 3, 0, 0]       # 4, 5 and 7 live at the end
    assert lines["last"].tolist() == [80, 80, 80, 25]     # the end is cycle 80, the last death


def test_living_lines_over_time(zelvo, family):
    series = zelvo.phylogeny.living_lines(family, every=20)
    assert series["cycle"].tolist() == [0, 20, 40, 60, 80]
    assert series["beings"].tolist() == [4, 6, 7, 5, 3]
    # 8's line ends at 25; 3's line (3 and 6) when 6 dies at 80.
    assert series["lines"].tolist() == [4, 4, 3, 3, 2]


@pytest.mark.parametrize("at,expected", [
    (None, 2 / 3),     # 4, 5, 7: siblings 1/2, and 7 with either parent 3/4
    (75, 11 / 24),     # 4, 5, 6, 7: 1/2 + 1/4 + 3/4 + 1/4 + 3/4 + 1/4 over six pairs
    (5, 0.0),          # the founders alone are unrelated
])
def test_mean_relatedness_of_the_living(zelvo, family, at, expected):
    assert zelvo.phylogeny.relatedness(family, at) == pytest.approx(expected)


def test_kinship_of_an_inbred_child(zelvo, family):
    phi = zelvo.phylogeny.kinship(family)
    assert phi[6, 6] == pytest.approx(5 / 8)  # 7, a child of full siblings: (1 + 1/4) / 2
    assert phi[3, 4] == pytest.approx(1 / 4) and phi[3, 5] == pytest.approx(1 / 8)
    assert np.allclose(phi, phi.T)


@pytest.mark.parametrize("at,expected", [
    (None, [1, 2]),    # 4, 5, 7 share both of 4's parents
    (75, [1]),         # with 6, only the mother of all three
    (40, []),          # founders of three lines live
])
def test_most_recent_common_ancestors(zelvo, family, at, expected):
    assert zelvo.phylogeny.mrca(family, at)["serial"].tolist() == expected


def test_an_ancestor_among_the_living_is_their_mrca(zelvo, tmp_path):
    # Only 5 and her child 7 live: 5 is an ancestor (herself) of both.
    lines = FAMILY.splitlines()
    lines[4] = "4,1,2,10,45,no_energy,0,2,M,20000000"
    (tmp_path / "f.csv").write_text("\n".join(lines) + "\n")
    table = zelvo.read_lineage(tmp_path / "f.csv")
    assert zelvo.phylogeny.mrca(table)["serial"].tolist() == [5]


def test_genotype_abundance(zelvo, family):
    counts = zelvo.phylogeny.genotypes(family, every=20)
    assert counts.index.tolist() == [0, 20, 40, 60, 80]
    assert counts.columns.tolist() == ["20000000", "30000000", "33000000"]  # by total, 13, 9, 3
    assert counts.to_numpy().tolist() == [[2, 2, 0], [3, 3, 0], [4, 2, 1], [3, 1, 1], [1, 1, 1]]
