#!/usr/bin/env bash
# The libraries keep no writable data of their own: every symbol they define lives
# in code, in read-only data, or in data that is read-only once relocated (tables of
# pointers to constant text). Writable data and zero-filled data would be state shared
# by every world of a process. Objects the compiler makes for the exception runtime
# (DW.ref.*: the personality routine, and the type of each exception a catch takes)
# are not ours and are left out, and so is the one table that belongs to the process,
# not to a world: the live temporary files that the SIGINT/SIGTERM handler removes
# (files/temporary.cpp), since signals reach the process as a whole.
set -euo pipefail
# Given one or more static libraries.
failed=0
for library in "$@"; do
  found=$(objdump -t "$library" |
    awk '$0 ~ / O / && ($0 ~ /[ \t]\.(data|bss)/ || $0 ~ /[ \t]\.tbss|[ \t]\.tdata/) && $0 !~ /\.data\.rel\.ro/ && $0 !~ /DW\.ref\./ && $0 !~ /file_temporaries/' |
    c++filt)
  if [ -n "$found" ]; then
    echo "writable data defined in $library:"
    echo "$found"
    failed=1
  else
    echo "no writable data in $library"
  fi
done
exit $failed
