#!/usr/bin/env bash
# The engine library needs nothing but the C++ standard library, the C library and
# threads: every symbol its objects use and do not define must be found in the shared
# objects of the compiler's runtime (libstdc++, libm, libgcc_s, libc). A call into
# libpng, zlib, zstd or FFmpeg (or anything else) is named and fails the test; those
# belong to the output library above it. Given the archive and the C++ compiler.
set -euo pipefail
library=$1
compiler=$2

defined=$(mktemp)
needed=$(mktemp)
trap 'rm -f "$defined" "$needed"' EXIT
for runtime in libstdc++.so.6 libm.so.6 libgcc_s.so.1 libc.so.6; do
  path=$("$compiler" -print-file-name="$runtime")
  if [ ! -e "$path" ]; then
    echo "the compiler does not know $runtime"
    exit 1
  fi
  nm -D --defined-only "$path" | awk '{print $NF}' | sed 's/@.*//'
done >"$defined"
# What the archive's own objects define is no need of the archive's.
nm --defined-only "$library" 2>/dev/null | awk 'NF >= 3 {print $3}' >>"$defined"
sort -u -o "$defined" "$defined"

# Undefined symbols, less what the runtime or the archive defines; the weak hooks and
# the instrumentation of sanitizer and fuzzer builds are the toolchain's, not needs.
nm --undefined-only "$library" 2>/dev/null | awk 'NF >= 2 && $(NF-1) ~ /^[Uw]$/ {print $NF}' | sed 's/@.*//' |
  grep -Ev '^(__(asan|ubsan|tsan|lsan|sanitizer|msan)_|__gmon_start__$|_ITM_|__cxa_thread_atexit_impl$|_GLOBAL_OFFSET_TABLE_$)' |
  sort -u | comm -23 - "$defined" >"$needed"
if [ -s "$needed" ]; then
  echo "$library needs symbols from outside the standard runtime:"
  c++filt <"$needed"
  exit 1
fi
echo "$library needs only the standard runtime"
