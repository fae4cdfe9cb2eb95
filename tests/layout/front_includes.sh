#!/usr/bin/env bash
# The front ends reach a world only through the control layer: no file of the desktop
# app, the runner or the Python package includes a header of the core.
set -euo pipefail
source_dir=$1
if grep -rn '#include "core/' "$source_dir/src/front" "$source_dir/src/cli" "$source_dir/python"; then
  echo "a front end includes the core directly"
  exit 1
fi
echo "the front ends include no core header"
