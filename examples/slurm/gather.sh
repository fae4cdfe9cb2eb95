#!/usr/bin/env bash
# Gathers the summaries of a sweep's folders OUT/seed-S into OUT/summary.csv, one row
# a seed in seed order, with the columns scripts/sweep writes. The column status says
# how each run ended (completed, interrupted, script failed, or failed for a seed whose
# run left no summary); the rows that are not complete runs are counted on standard
# error, and the status is 1 when there are any.
#
#   examples/slurm/gather.sh runs
#SBATCH --job-name=zelvo-gather
#SBATCH --time=00:10:00
set -euo pipefail
out=${1:?usage: gather.sh OUT}
csv="$out/summary.csv"
echo "seed,genetics0,genetics1,time,day,century,number_beings,max_beings,selected_being,ratio_female,ratio_male,sample_cycles,land_cells,map_sum,weather_sum,weather_total,brain_sum,errors,script_loaded,status,cycles_asked,cycles_run,ended,females,males,births,deaths,mean_energy" > "$csv"
for folder in $(ls -d "$out"/seed-* | sort -t- -k2 -n); do
  s=${folder##*/seed-}
  row=""
  if [ -s "$folder/summary.json" ]; then
    row="$(jq -r --arg seed "$s" '[($seed | tonumber), .genetics[0], .genetics[1], .time, .day, .century,
      .number_beings, .max_beings, .selected_being, .ratio_female, .ratio_male, .sample_cycles,
      .land_cells, .map_sum, .weather_sum, .weather_total, .brain_sum, (.errors | join("; ")),
      .script_loaded,
      (if .ended == "SIGINT" or .ended == "SIGTERM" then "interrupted"
       elif .script != null then "script failed" else "completed" end),
      .cycles_asked, .cycles_run, .ended, .females, .males, .births, .deaths, .mean_energy] | @csv' \
      "$folder/summary.json" 2>/dev/null)" || row=""
  fi
  if [ -n "$row" ]; then
    echo "$row" >> "$csv"
  else
    echo "$s,,,,,,,,,,,,,,,,,\"no summary: see seed-$s/log.txt\",,\"failed\",,,,,,,," >> "$csv"
  fi
done
# The rows that are not complete runs, by status.
incomplete=$(awk -F, 'NR > 1 && $20 != "\"completed\"" { gsub(/"/, "", $20); n++; by[$20] = by[$20] (by[$20] == "" ? "" : ", ") $1 }
  END {
    if (n) {
      printf "gather: %d of %d rows are not complete runs:", n, NR - 1 > "/dev/stderr"
      for (s in by) printf " %s: seeds %s;", s, by[s] > "/dev/stderr"
      printf " see the column status of %s\n", FILENAME > "/dev/stderr"
    }
    print n + 0
  }' "$csv")
echo "gather: summaries in $csv"
[ "$incomplete" = 0 ]
