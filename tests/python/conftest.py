# Shared helpers of the Python package's tests: running zelvo-cli for the figures the
# package must equal, and a small PNG reader so that pictures are compared pixel by
# pixel without an imaging library.
import json
import os
import struct
import subprocess
import sys
import zlib
from pathlib import Path

import numpy as np
import pytest

CLI = os.environ["ZELVO_CLI"]
SOURCE = Path(os.environ["ZELVO_SOURCE_DIR"])
PYTHON = sys.executable


def cli(*args, cwd=None, check=True):
    """Runs zelvo-cli with `args`; the finished process (text output)."""
    done = subprocess.run([CLI, *map(str, args)], cwd=cwd, capture_output=True, text=True)
    if check and done.returncode != 0:
        raise AssertionError(f"zelvo-cli {args} failed ({done.returncode}): {done.stderr}")
    return done


def cli_summary(*args):
    """The summary zelvo-cli prints after `args`, as a dict."""
    return json.loads(cli(*args, "--summary").stdout)


def read_png(path):
    """The pixels of an 8-bit RGB PNG file without interlacing as (height, width, 3)."""
    data = Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 2, 0)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3
    out = bytearray()
    previous = bytearray(stride)
    for row in range(height):
        start = row * (stride + 1)
        kind, line = raw[start], raw[start + 1:start + 1 + stride]
        current = bytearray(stride)
        for i in range(stride):
            a = current[i - 3] if i >= 3 else 0
            b = previous[i]
            c = previous[i - 3] if i >= 3 else 0
            if kind == 0:
                predictor = 0
            elif kind == 1:
                predictor = a
            elif kind == 2:
                predictor = b
            elif kind == 3:
                predictor = (a + b) >> 1
            else:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                predictor = a if pa <= pb and pa <= pc else b if pb <= pc else c
            current[i] = (line[i] + predictor) & 255
        out += current
        previous = current
    return np.frombuffer(bytes(out), dtype=np.uint8).reshape(height, width, 3)


@pytest.fixture
def zelvo():
    import zelvo as module
    return module
