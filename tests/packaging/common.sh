# What the packaging tests share: their arguments, a scratch folder of their own, a
# failure that says what went wrong, and a way to run an installed program from a
# folder outside the tree with nothing of the build or the source on any path.
#   <test>.sh BUILD SOURCE TMP VERSION   (environment: ZELVO_HAS, ZELVO_PYTHON)
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
mkdir -p "$3"
version=$4
python=${ZELVO_PYTHON:-/usr/bin/python3}
work=$(mktemp -d "$(cd "$3" && pwd)/packaging.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/outside" "$work/home"
test_name=$(basename "$0" .sh)

fail() {
  echo "$test_name: $*" >&2
  exit 1
}

has() {
  [[ ",${ZELVO_HAS:-}," == *",$1,"* ]]
}

# Runs a command in $work/outside with a clean environment whose PATH is BIN and the
# system's folders; PYTHONPATH and the rest are what the command line sets.
outside() {
  local bin=$1
  shift
  (cd "$work/outside" && env -i PATH="$bin:/usr/bin:/bin" HOME="$work/home" LANG=C.UTF-8 "$@")
}

# Fails unless the file exists and is not empty.
present() {
  [ -s "$1" ] || fail "missing or empty: $1"
}

# The runner's summary of a short run, the same for every build of the same sources.
summary_arguments=(--seed 305419896 --cycles 300 --summary)
built_summary() {
  "$build/src/cli/zelvo-cli" "${summary_arguments[@]}"
}

# Every file of a source folder, relative to it, without Python's caches.
files_of() {
  (cd "$1" && find . -type f ! -path '*/__pycache__/*' ! -name '*.pyc' | sed 's|^\./||' | sort)
}

# Fails unless a Python package folder holds every file of python/zelvo and the module.
check_python_folder() {
  local folder=$1 file
  while read -r file; do
    present "$folder/$file"
  done < <(files_of "$source_dir/python/zelvo")
  compgen -G "$folder/_zelvo.*.so" >/dev/null || fail "no compiled module in $folder"
}

# Fails unless the package zelvo imported from FOLDER (with nothing else of ours on the
# path) runs a world as the built runner does, and python3 -m zelvo is the runner.
check_python_import() {
  local bin=$1 folder=$2 interpreter=$3
  local expected
  expected=$(built_summary)
  outside "$bin" PYTHONPATH="$folder" "$interpreter" - "$folder" "$build" "$source_dir" "$expected" "$work" <<'PY' ||
import json, sys
folder, build, source, expected, scratch = sys.argv[1:6]
import zelvo
assert zelvo.__file__.startswith(folder + "/"), zelvo.__file__
for entry in sys.path:
    # (the scratch folder of the test may itself lie in the build)
    assert entry.startswith(scratch) or not entry.startswith((build, source)), "on sys.path: " + entry
world = zelvo.World(seed=305419896)
world.step(300)
got = world.summary()
assert got == json.loads(expected), (got, expected)
PY
    fail "the package zelvo in $folder does not import or run as the built runner"
  local said
  said=$(outside "$bin" PYTHONPATH="$folder" "$interpreter" -m zelvo --version)
  [ "$said" = "zelvo-cli $version" ] || fail "python3 -m zelvo --version says '$said'"
}
