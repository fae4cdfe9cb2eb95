# Checkpoints from Python: a resumed world goes on as the unbroken one does and as
# zelvo-cli --resume does, the files equal the runner's byte for byte and pass between
# the two either way, and files the reader refuses raise with its reason.
import pytest

from conftest import cli, cli_summary


# Each case: cycles before the checkpoint, cycles after it. 119 + 1 crosses the first
# second of the clock at tick 120; 0 is a checkpoint of the start itself.
@pytest.mark.parametrize("before, after", [(300, 200), (119, 1), (0, 150)])
def test_resumed_equals_unbroken_and_the_runner(zelvo, tmp_path, before, after):
    path = tmp_path / "world.ckpt"
    broken = zelvo.World(seed=7, threads=2)
    broken.step(before)
    broken.checkpoint(path)
    resumed = zelvo.World.resume(path, threads=2)
    assert (resumed.seed, resumed.cycles) == (7, before)
    resumed.step(after)
    unbroken = zelvo.World(seed=7, threads=2)
    unbroken.step(before + after)
    assert resumed.cycles == before + after
    assert resumed.summary() == unbroken.summary()
    assert resumed.summary() == cli_summary("--resume", path, "--cycles", after)


def test_checkpoint_files_equal_the_runner_files(zelvo, tmp_path):
    w = zelvo.World(seed=12, threads=2)
    w.step(250)
    w.checkpoint(tmp_path / "py.ckpt")
    cli("--seed", 12, "--cycles", 250, "--checkpoint", tmp_path / "cli.ckpt")
    assert (tmp_path / "py.ckpt").read_bytes() == (tmp_path / "cli.ckpt").read_bytes()


def test_a_runner_checkpoint_resumes_in_python(zelvo, tmp_path):
    path = tmp_path / "cli.ckpt"
    cli("--seed", 12, "--cycles", 170, "--checkpoint", path)
    resumed = zelvo.World.resume(str(path), threads=2)
    resumed.step(230)
    assert resumed.summary() == cli_summary("--seed", 12, "--cycles", 400)


def test_a_checkpoint_keeps_the_capacity(zelvo, tmp_path):
    w = zelvo.World(seed=4, threads=2, max_beings=300)
    w.step(90)
    w.checkpoint(tmp_path / "big.ckpt")
    resumed = zelvo.World.resume(tmp_path / "big.ckpt", threads=2)
    assert resumed.capacity == 300
    resumed.step(60)
    w.step(60)
    assert resumed.summary() == w.summary()


def test_refused_checkpoints_raise_with_the_reason(zelvo, tmp_path):
    whole = tmp_path / "whole.ckpt"
    zelvo.World(seed=5, threads=2).checkpoint(whole)
    bytes_ = whole.read_bytes()
    native = tmp_path / "native.txt"
    zelvo.World(seed=5, threads=2).save(native)
    cut = tmp_path / "cut.ckpt"
    cut.write_bytes(bytes_[:len(bytes_) // 2])
    junk = tmp_path / "junk.ckpt"
    junk.write_text("no checkpoint at all")
    for path in (native, cut, junk):
        with pytest.raises(zelvo.FileError) as error:
            zelvo.World.resume(path)
        # The runner gives the same reason: "zelvo-cli: cannot resume from PATH: REASON".
        stderr = cli("--resume", path, "--cycles", 1, check=False).stderr
        assert error.value.messages == [stderr.strip().split(f"{path}: ", 1)[1]], path
    with pytest.raises(FileNotFoundError):
        zelvo.World.resume(tmp_path / "missing.ckpt")
    with pytest.raises(OSError):
        zelvo.World(seed=5, threads=2).checkpoint(tmp_path / "no-such-folder" / "w.ckpt")
