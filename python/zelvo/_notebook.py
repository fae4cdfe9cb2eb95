# A world in a notebook: both views as one PNG picture, an HTML card with the world's
# state beside it, and show(), which steps a world and updates one picture in place.
# Only the standard library and numpy; IPython is needed by show() alone.
import base64
import struct
import zlib

import numpy as np


def views(world):
    """One frame of both views side by side as a (512, 768, 3) RGB array: the terrain
    view on the left, the map view at the top right, black below it (as the runner's
    movies of both views)."""
    terrain, world_map = world.render()
    picture = np.zeros((terrain.shape[0], terrain.shape[1] + world_map.shape[1], 3), dtype=np.uint8)
    picture[:, :terrain.shape[1]] = terrain
    picture[:world_map.shape[0], terrain.shape[1]:] = world_map
    return picture


def png(pixels):
    """An (height, width, 3) uint8 array as the bytes of an 8-bit RGB PNG file."""
    pixels = np.ascontiguousarray(pixels, dtype=np.uint8)
    height, width, _ = pixels.shape
    rows = np.zeros((height, 1 + 3 * width), dtype=np.uint8)  # filter 0 before every row
    rows[:, 1:] = pixels.reshape(height, 3 * width)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows.tobytes(), 6)) + chunk(b"IEND", b""))


def html(world):
    """The world as a notebook shows it: both views and a table of its state."""
    picture = base64.b64encode(png(views(world))).decode()
    facts = [("seed", world.seed), ("cycles", world.cycles), ("day", world.day), ("time", world.time),
             ("population", f"{world.population} of {world.capacity} slots"), ("brain mode", world.brain_mode),
             ("script", "loaded" if world.script_loaded else "none")]
    cells = "".join(f"<tr><th style='text-align:left'>{name}</th><td style='text-align:left'>{value}</td></tr>"
                    for name, value in facts)
    return (f"<div style='display:flex;gap:1em;align-items:flex-start'>"
            f"<img src='data:image/png;base64,{picture}' width='768' height='512' alt='the terrain and map views'/>"
            f"<table><caption style='text-align:left'><b>zelvo.World</b></caption>{cells}</table></div>")


def show(world, cycles, every=100):
    """Steps `world` `cycles` cycles in the notebook, showing both views after every
    `every` cycles (and at the start) as one picture updated in place, which is its
    progress too. Returns the number of pictures shown."""
    from IPython.display import Image, display
    if every < 1:
        raise ValueError("every must be at least 1")
    handle = display(Image(data=png(views(world)), format="png"), display_id=True)
    shown, done = 1, 0
    while done < cycles:
        step = min(every, cycles - done)
        world.step(step, progress=False)
        done += step
        handle.update(Image(data=png(views(world)), format="png"))
        shown += 1
    return shown
