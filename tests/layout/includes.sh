#!/usr/bin/env bash
# Includes point down the layers. The front ends (the desktop app in src/front, the
# runner in src/cli, the Python package in python/, the web edition's binding layer in
# src/web) include only the control layer, each other's headers and their own; below
# them, no folder includes a layer above its own:
#   record < util, land, being, brain, script, files, draw < sim < output < control.
# Only our own quoted includes are read. Given a source tree's root; exits 1 with every
# include that breaks the rule.
set -euo pipefail
root=$1
front_ends="src/front src/cli python src/web"
failed=0

# "folder/header.h" -> folder, for the quoted includes of the files under $1.
includes() {
  grep -rnoE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$@" 2>/dev/null |
    sed -E 's/#[[:space:]]*include[[:space:]]*"([^"]*)"/\1/; s/:[[:space:]]*/:/2'
}

# The front ends: a quoted include of a folder of src/ other than control and the front
# ends' own is a way round the control layer.
for dir in $front_ends; do
  [ -d "$root/$dir" ] || continue
  while IFS= read -r line; do
    header=${line##*:}
    folder=${header%%/*}
    [ "$folder" = "$header" ] && continue  # a header beside the file (moc output and the like)
    case $folder in control | front | cli) continue ;; esac
    if [ -d "$root/src/$folder" ]; then
      echo "$line: a front end includes the engine's $folder/ past the control layer"
      failed=1
    fi
  done < <(includes "$root/$dir")
done

# The layers below: each folder and the folders it must never include.
modules="util land being brain script files draw"
declare -A above=(
  [record]="util land being brain script files draw sim output control front cli"
  [util]="sim output control front cli"
  [land]="sim output control front cli"
  [being]="sim output control front cli"
  [brain]="sim output control front cli"
  [script]="sim output control front cli"
  [files]="sim output control front cli"
  [draw]="sim output control front cli"
  [sim]="output control front cli"
  [output]="control front cli"
  [control]="front cli"
)
for folder in record $modules sim output control; do
  [ -d "$root/src/$folder" ] || continue
  while IFS= read -r line; do
    header=${line##*:}
    target=${header%%/*}
    for banned in ${above[$folder]}; do
      if [ "$target" = "$banned" ]; then
        echo "$line: $folder/ includes $target/, a layer above it"
        failed=1
      fi
    done
  done < <(includes "$root/src/$folder")
done

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "every include points down the layers; the front ends include only control/"
