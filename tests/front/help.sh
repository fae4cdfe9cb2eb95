#!/usr/bin/env bash
# zelvo --help and --version answer on standard output and exit, with no display and
# no window (once they opened the window and took the word for a file); an unknown
# option is refused with status 2.
# Usage: help.sh PATH-TO-ZELVO VERSION
set -euo pipefail
app=$1
version=$2
fail() {
  echo "help: $*" >&2
  exit 1
}
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
out=$(timeout 10 "$app" --help) || fail "--help: status $?"
grep -q '^Usage: zelvo \[FILE\.\.\.\]' <<<"$out" || fail "--help: no usage line in: $out"
grep -q -- '--measure SECONDS' <<<"$out" || fail "--help: --measure not described"
out=$(timeout 10 "$app" --version) || fail "--version: status $?"
[[ "$out" =~ ^zelvo\ $version\ \([0-9]{4}-[0-9]{2}-[0-9]{2}\)$ ]] || fail "--version printed: $out"
status=0
err=$(timeout 10 "$app" --no-such-option 2>&1 >/dev/null) || status=$?
[ "$status" -eq 2 ] || fail "an unknown option gave status $status"
grep -q 'unknown option --no-such-option' <<<"$err" || fail "an unknown option said: $err"
echo "help: --help, --version and an unknown option answered without a window"
