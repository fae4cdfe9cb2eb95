#!/usr/bin/env bash
# The engine library keeps no writable data of its own: every symbol it defines lives
# in code, in read-only data, or in data that is read-only once relocated (tables of
# pointers to constant text). Writable data and zero-filled data would be state shared
# by every world of a process. Objects the compiler makes for the exception runtime
# are not ours and are left out.
set -euo pipefail
library=$1
found=$(objdump -t "$library" |
  awk '$0 ~ / O / && ($0 ~ /[ \t]\.(data|bss)/ || $0 ~ /[ \t]\.tbss|[ \t]\.tdata/) && $0 !~ /\.data\.rel\.ro/ && $0 !~ /DW\.ref\.__gxx_personality_v0/' |
  c++filt)
if [ -n "$found" ]; then
  echo "writable data defined in $library:"
  echo "$found"
  exit 1
fi
echo "no writable data in $library"
