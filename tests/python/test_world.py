# A world in Python against zelvo-cli: the same summaries and time series for the same
# runs, the clock kept across steps and loads, the readings, and the errors raised for
# files and scripts that the engine refuses.
import csv
import io

import numpy as np
import pytest

from conftest import SOURCE, cli, cli_summary

HIGH_GROUND = SOURCE / "examples/scripts/high_ground.zs"


# Each case: the World's seed, what is done before the cycles, the cycles, and the
# same run as zelvo-cli options.
@pytest.mark.parametrize("seed, prepare, cycles, options", [
    (42, None, 1500, []),
    (7, None, 0, []),
    (305419896, ("brain_mode", "fear"), 400, ["--brain-mode", "fear"]),
    (7, ("script", HIGH_GROUND), 300, ["--script", HIGH_GROUND]),
    # The start second wraps at 2^26 after the first 120 ticks.
    (67108863, None, 250, []),
], ids=["seed42", "no-cycles", "fear", "script", "clock-wraps"])
def test_summary_equals_the_runner(zelvo, seed, prepare, cycles, options):
    w = zelvo.World(seed=seed, threads=2)
    if prepare and prepare[0] == "brain_mode":
        w.brain_mode = prepare[1]
    elif prepare:
        w.load_script(prepare[1])
    w.step(cycles)
    expected = cli_summary("--seed", seed, "--cycles", cycles, *options)
    assert list(w.summary().items()) == list(expected.items())


def test_steps_in_pieces_equal_one_step(zelvo):
    whole = zelvo.World(seed=11, threads=2)
    whole.step(900)
    pieces = zelvo.World(seed=11, threads=2)
    for n in (1, 119, 1, 300, 479):  # across tick seconds at 120 and 240
        pieces.step(n)
    assert pieces.cycles == 900
    assert pieces.summary() == whole.summary()


def test_load_then_step_equals_the_runner_load(zelvo, tmp_path):
    saved = tmp_path / "world.txt"
    cli("--seed", 3, "--cycles", 500, "--save", saved)
    w = zelvo.World(seed=9, threads=2)
    w.load(saved)
    w.step(400)
    assert w.summary() == cli_summary("--seed", 9, "--load", saved, "--cycles", 400)


@pytest.mark.parametrize("every", [None, 1, 97, 250])
def test_run_gives_the_runner_time_series(zelvo, every):
    cycles = 500
    w = zelvo.World(seed=5, threads=2)
    series = w.run(cycles, every=every)
    options = ["--every", every] if every else []
    text = cli("--seed", 5, "--cycles", cycles, "--stats", "-", *options).stdout
    rows = list(csv.reader(io.StringIO(text)))
    assert list(series) == rows[0]
    for i, name in enumerate(rows[0]):
        assert series[name].tolist() == [float(r[i]) if "." in r[i] else int(r[i]) for r in rows[1:]], name
    assert series["mean_energy"].dtype == np.float64 and series["beings"].dtype == np.int64
    assert w.summary() == cli_summary("--seed", 5, "--cycles", cycles)


def test_gene_columns_count_every_being(zelvo):
    w = zelvo.World(seed=5, threads=2)
    series = w.run(300, every=100)
    for g in range(8):
        assert sum(series[f"gene{g}_{v}"] for v in range(4)).tolist() == series["beings"].tolist(), g
    counts = np.bincount(zelvo.genes(w.beings["id_number"])[:, 3], minlength=4)
    assert [series[f"gene3_{v}"][-1] for v in range(4)] == counts.tolist()


@pytest.mark.parametrize("max_beings", [8, 151, 1000])
def test_capacity_equals_the_runner(zelvo, max_beings):
    w = zelvo.World(seed=13, threads=2, max_beings=max_beings)
    assert w.capacity == max_beings
    assert w.population == max_beings // 4
    w.step(120)
    s = w.summary()
    assert s["max_beings"] == max_beings
    assert s == cli_summary("--seed", 13, "--max-beings", max_beings, "--cycles", 120)


@pytest.mark.parametrize("max_beings", [7, 20001, 0, -1])
def test_capacity_outside_the_range_is_refused(zelvo, max_beings):
    with pytest.raises(ValueError, match="from 8 to 20000"):
        zelvo.World(seed=13, max_beings=max_beings)


def test_run_as_frame(zelvo):
    pandas = pytest.importorskip("pandas")
    frame = zelvo.World(seed=5, threads=2).run(200, every=50, as_frame=True)
    assert isinstance(frame, pandas.DataFrame)
    assert frame["cycle"].tolist() == [0, 50, 100, 150, 200]
    assert (frame["females"] + frame["males"] == frame["beings"]).all()


def test_clock_and_settings(zelvo):
    w = zelvo.World(seed=42, threads=2)
    w.step(1500)
    s = w.summary()
    assert (w.time, w.day, w.century) == (s["time"], s["day"], s["century"]) == (60, 1, 0)  # 1500 = 1440 + 60
    assert (w.seed, w.cycles, w.population, w.capacity) == (42, 1500, s["number_beings"], s["max_beings"])
    for name in ("fear", "desire", "normal"):
        w.brain_mode = name
        assert w.brain_mode == name
    w.brain_mode = "fear"
    with pytest.raises(ValueError):
        w.brain_mode = 7  # as the runner refuses --brain-mode 7
    assert w.brain_mode == "fear"
    w.brain_mode = 3
    assert w.brain_mode == "normal"
    w.selected = 3
    assert w.selected == w.summary()["selected_being"] == 3
    assert w.show_weather is True
    w.show_weather = False
    assert w.show_weather is False


def test_state_flags_and_brain_modes_are_the_documented_ones(zelvo):
    flags = {"ASLEEP": 0, "AWAKE": 1, "HUNGRY": 2, "SWIMMING": 4, "EATING": 8, "MOVING": 16, "SPEAKING": 32,
             "REPRODUCING": 64}
    assert {name: getattr(zelvo, name) for name in flags} == flags
    assert set(flags) <= set(zelvo.__all__)
    assert all(hasattr(zelvo, name) for name in zelvo.__all__)
    assert zelvo.BRAIN_MODES == {"fear": 1, "desire": 2, "normal": 3}


def test_census_agrees_with_the_beings(zelvo):
    w = zelvo.World(seed=8, threads=2)
    w.step(700)
    c, b = w.census(), w.beings
    assert c["beings"] == len(b) == w.population
    assert c["females"] == int(zelvo.female(b["id_number"]).sum())
    assert c["males"] == c["beings"] - c["females"]
    assert c["energy_sum"] == int(b["energy"].astype(np.int64).sum())
    assert c["mean_energy"] == pytest.approx(c["energy_sum"] / c["beings"])
    for name, flag in [("awake", zelvo.AWAKE), ("hungry", zelvo.HUNGRY), ("swimming", zelvo.SWIMMING),
                       ("eating", zelvo.EATING), ("speaking", zelvo.SPEAKING)]:
        assert c[name] == int(((b["state"] & flag) != 0).sum()), name


def test_genes_and_sex_of_an_id_number(zelvo):
    # 0b11_10_01_00_11_10_01_11: genes 3, 1, 2, 3, 0, 1, 2, 3 from gene 0 up.
    ids = np.array([0b1110010011100111, 0b10], dtype=np.uint16)
    assert zelvo.genes(ids).tolist() == [[3, 1, 2, 3, 0, 1, 2, 3], [2, 0, 0, 0, 0, 0, 0, 0]]
    assert zelvo.female(ids).tolist() == [True, False]


def test_being_table_columns(zelvo):
    w = zelvo.World(seed=8, threads=2)
    w.step(50)
    table = w.being_table()
    b = w.beings
    assert table["x"].tolist() == b["x"].tolist()
    assert table["female"].tolist() == ((b["id_number"] & 3) == 3).tolist()
    assert table["gene1"].tolist() == ((b["id_number"] >> 2) & 3).tolist()
    assert table["awake"].tolist() == ((b["state"] & 1) == 1).tolist()


@pytest.mark.parametrize("text, message", [
    ("function(being){ a = 70000; }", "Number out of range"),
    ("function(being){ speed = 4 $ 5; }", "Unknown syntax"),
])
def test_script_errors_carry_the_compiler_messages(zelvo, tmp_path, text, message):
    w = zelvo.World(seed=1, threads=2)
    with pytest.raises(zelvo.ScriptError) as error:
        w.load_script(text)
    assert error.value.messages == [message]
    assert message in str(error.value)
    assert not w.script_loaded
    path = tmp_path / "bad.zs"
    path.write_text(text)
    with pytest.raises(zelvo.ScriptError) as from_file:
        w.load_script(path)
    assert from_file.value.messages == [message]
    assert f"zelvo-cli: {message}" in cli("--seed", 1, "--script", path, check=False).stderr


def test_a_script_as_text_or_path_loads_the_same(zelvo):
    by_path = zelvo.World(seed=7, threads=2)
    by_path.load_script(str(HIGH_GROUND))
    by_text = zelvo.World(seed=7, threads=2)
    by_text.load_script(HIGH_GROUND.read_text())
    for w in (by_path, by_text):
        assert w.script_loaded
        w.step(200)
    assert by_path.summary() == by_text.summary()


def test_bad_files_raise_and_leave_the_world(zelvo, tmp_path):
    w = zelvo.World(seed=4, threads=2)
    w.step(100)
    before = w.summary()
    with pytest.raises(FileNotFoundError):
        w.load(tmp_path / "missing.txt")
    junk = tmp_path / "junk.txt"
    junk.write_text("this is no simulation file")
    with pytest.raises(zelvo.FileError, match="junk.txt cannot be loaded: it does not begin with the signature"):
        w.load(junk)
    bad_number = tmp_path / "bad_number.txt"
    bad_number.write_text("sim{sig=23105;ver=0;};lnd{tim=99999999;};")
    with pytest.raises(zelvo.FileError) as error:
        w.load(bad_number)
    assert error.value.messages  # the reader says why
    assert w.summary() == {**before, "errors": w.summary()["errors"]}
    with pytest.raises(OSError):
        w.save(tmp_path / "no-such-folder" / "world.txt")


def test_saved_files_equal_the_runner_files(zelvo, tmp_path):
    w = zelvo.World(seed=6, threads=2)
    w.step(300)
    w.save(tmp_path / "py.txt")
    w.save_xml(tmp_path / "py.xml")
    cli("--seed", 6, "--cycles", 300, "--save", tmp_path / "cli.txt", "--save-xml", tmp_path / "cli.xml")
    assert (tmp_path / "py.txt").read_bytes() == (tmp_path / "cli.txt").read_bytes()
    assert (tmp_path / "py.xml").read_bytes() == (tmp_path / "cli.xml").read_bytes()


def test_refused_files_say_why(zelvo, tmp_path):
    # A checkpoint says it is one and what reads it; a file of more beings than the
    # world has slots says the capacity that takes it.
    w = zelvo.World(seed=4, threads=2)
    w.checkpoint(tmp_path / "c.zck")
    with pytest.raises(zelvo.FileError, match=r"c.zck is a checkpoint, not a simulation file: use zelvo.World.resume"):
        w.load(tmp_path / "c.zck")
    crowd = tmp_path / "crowd.txt"
    crowd.write_text("sim{sig=23105;ver=0;};lnd{tim=720;dat=100,2;gen=1,2;};" + "bng{loc=64,64;idn=3;};" * 151)
    with pytest.raises(zelvo.FileError, match="holds 151 beings, more than this world's 151 slots can take: make the "
                                               "world with max_beings=152 or more") as error:
        w.load(crowd)
    assert "Too many apes for memory" in error.value.messages
    roomy = zelvo.World(seed=4, threads=2, max_beings=152)
    roomy.load(crowd)
    assert roomy.population == 151


def test_summary_of_a_dropped_script(zelvo):
    # Seed 2 has a being awake in the first cycle: the script fails there, at its line 2.
    w = zelvo.World(seed=2, threads=2)
    w.load_script("function(being){\n  brain_value=300;\n}\n")
    w.step(3)
    s = w.summary()
    assert (s["cycles_asked"], s["cycles_run"], s["ended"]) == (3, 3, "completed")
    assert s["script"]["cycle"] == 1 and s["script"]["line"] == 2
    assert s["script"]["message"] == "Brain value out of range, Assign value failed"
    assert s["females"] + s["males"] == s["number_beings"]
