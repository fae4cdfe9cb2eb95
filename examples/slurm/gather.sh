#!/usr/bin/env bash
# Gathers the summaries of a sweep's folders OUT/seed-S into OUT/summary.csv, one row
# a seed in seed order, with the columns scripts/sweep writes. Seeds whose run left no
# summary are listed on standard error and left out.
#
#   examples/slurm/gather.sh runs
#SBATCH --job-name=zelvo-gather
#SBATCH --time=00:10:00
set -euo pipefail
out=${1:?usage: gather.sh OUT}
csv="$out/summary.csv"
echo "seed,genetics0,genetics1,time,day,century,number_beings,max_beings,selected_being,ratio_female,ratio_male,sample_cycles,land_cells,map_sum,weather_sum,weather_total,brain_sum,errors,script_loaded" > "$csv"
for folder in $(ls -d "$out"/seed-* | sort -t- -k2 -n); do
  s=${folder##*/seed-}
  if [ ! -s "$folder/summary.json" ]; then
    echo "gather: seed $s has no summary" >&2
    continue
  fi
  jq -r --arg seed "$s" '[($seed | tonumber), .genetics[0], .genetics[1], .time, .day, .century,
      .number_beings, .max_beings, .selected_being, .ratio_female, .ratio_male, .sample_cycles,
      .land_cells, .map_sum, .weather_sum, .weather_total, .brain_sum, (.errors | join("; ")),
      .script_loaded] | @csv' "$folder/summary.json" >> "$csv"
done
echo "gather: summaries in $csv"
