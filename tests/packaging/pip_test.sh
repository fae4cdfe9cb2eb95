#!/usr/bin/env bash
# `pip install --no-build-isolation` of a copy of the source into a fresh virtual
# environment made with --system-site-packages, offline, taking the compiled module
# from this build (ZELVO_BUILD_DIR) instead of building it again; then the package and
# its console script zelvo-cli used from outside the tree, and uninstalled.
. "$(dirname "$0")/common.sh" "$@"

# A copy of the tracked tree, so that pip's build folders never land in the source.
mkdir -p "$work/source"
tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$work/source" -xf -

"$python" -m venv --system-site-packages "$work/venv"
venv=$work/venv
env PIP_NO_INDEX=1 PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1 ZELVO_BUILD_DIR="$build" \
  "$venv/bin/pip" install --no-build-isolation "$work/source" >"$work/pip.log" 2>&1 ||
  fail "pip install failed: $(tail -n 30 "$work/pip.log")"

folder=$(compgen -G "$venv/lib/python3.*/site-packages/zelvo" || true)
[ -n "$folder" ] || fail "pip put no package zelvo in $venv/lib/python3.X/site-packages"
check_python_folder "$folder"
check_python_import "$venv/bin" "$(dirname "$folder")" "$venv/bin/python"

# The console script is the runner.
[ "$(outside "$venv/bin" sh -c 'command -v zelvo-cli')" = "$venv/bin/zelvo-cli" ] || fail "no zelvo-cli in $venv/bin"
said=$(outside "$venv/bin" zelvo-cli --version)
[ "$said" = "zelvo-cli $version" ] || fail "the console script zelvo-cli --version says '$said'"
[ "$(outside "$venv/bin" zelvo-cli "${summary_arguments[@]}")" = "$(built_summary)" ] ||
  fail "the console script's summary differs from the build's runner"
set +e
outside "$venv/bin" zelvo-cli --cycles x 2>"$work/refused.log"
status=$?
set -e
[ "$status" -eq 2 ] || fail "the console script gives status $status for a bad value, not 2"
grep -q '^zelvo-cli: ' "$work/refused.log" || fail "the console script's message does not name zelvo-cli: $(cat "$work/refused.log")"

"$venv/bin/pip" uninstall --yes zelvo >"$work/pip.log" 2>&1 || fail "pip uninstall failed: $(cat "$work/pip.log")"
left=$(outside "$venv/bin" python -c "import zelvo; print(zelvo.__file__)" 2>/dev/null || true)
[[ $left != "$venv/"* ]] || fail "zelvo still imports from $left after pip uninstall"
[ ! -e "$venv/bin/zelvo-cli" ] || fail "zelvo-cli is left after pip uninstall"
echo "$test_name: pip installed, imported, ran and uninstalled zelvo $version"
