#!/usr/bin/env bash
# The engine library keeps no writable data of its own: every symbol it defines lives
# in code, in read-only data, or in data that is read-only once relocated (tables of
# pointers to constant text). Writable data and zero-filled data would be state shared
# by every world of a process. Objects the compiler makes for the exception runtime
# are not ours and are left out, and so is the one table that belongs to the process,
# not to a world: the live temporary files that the SIGINT/SIGTERM handler removes
# (files/temporary.cpp), since signals reach the process as a whole.
set -euo pipefail
library=$1
found=$(objdump -t "$library" |
  awk '$0 ~ / O / && ($0 ~ /[ \t]\.(data|bss)/ || $0 ~ /[ \t]\.tbss|[ \t]\.tdata/) && $0 !~ /\.data\.rel\.ro/ && $0 !~ /DW\.ref\.__gxx_personality_v0/ && $0 !~ /file_temporaries/' |
  c++filt)
if [ -n "$found" ]; then
  echo "writable data defined in $library:"
  echo "$found"
  exit 1
fi
echo "no writable data in $library"
