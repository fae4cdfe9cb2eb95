# Sweeps over many seeds: one world a seed, its summary a row (filled in by the sweep
# work on Dask distributed).
"""Sweeps over many seeds."""


def sweep(*args, **kwargs):
    raise NotImplementedError
