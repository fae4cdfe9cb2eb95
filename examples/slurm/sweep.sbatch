#!/usr/bin/env bash
# A sweep as a Slurm job array: array task i runs zelvo-cli for seed i in its own
# folder, as scripts/sweep does. Submit, then gather once the array is done:
#
#   mkdir -p runs && sbatch --array=1-100 examples/slurm/sweep.sbatch
#   sbatch --dependency=afterany:JOBID examples/slurm/gather.sh runs
#
#SBATCH --job-name=zelvo-sweep
#SBATCH --cpus-per-task=1
#SBATCH --time=01:00:00
#SBATCH --output=runs/slurm-%A_%a.out
set -euo pipefail

CLI=${ZELVO_CLI:-$HOME/zelvo/build-release/src/cli/zelvo-cli}
OUT=${ZELVO_OUT:-$PWD/runs}
seed=$SLURM_ARRAY_TASK_ID

mkdir -p "$OUT/seed-$seed"
cd "$OUT/seed-$seed"
"$CLI" --seed "$seed" --summary --threads "$SLURM_CPUS_PER_TASK" --cycles 50000 > summary.json 2> log.txt
