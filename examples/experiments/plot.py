# The plot of an experiment over one factor: the mean population of its runs against the
# cycle, one line a level, from each run's stats.csv; written as a PNG.
#   python3 examples/experiments/plot.py meal meal_energy meal.png
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import pandas  # noqa: E402


def main(out, factor, picture):
    results = pandas.read_csv(f"{out}/results.csv", keep_default_na=False)
    figure, axes = plt.subplots(figsize=(8, 4.5))
    for level, runs in results.groupby(factor):
        series = [pandas.read_csv(f"{out}/runs/{run}/stats.csv").set_index("cycle")["beings"] for run in runs["run"]]
        mean = pandas.concat(series, axis=1).mean(axis=1)
        axes.plot(mean.index, mean.values, label=f"{factor} = {level}")
    axes.set_xlabel("cycle")
    axes.set_ylabel(f"beings (mean of {len(results) // results[factor].nunique()} seeds)")
    axes.legend()
    figure.tight_layout()
    figure.savefig(picture, dpi=100)


if __name__ == "__main__":
    main(*sys.argv[1:4])
