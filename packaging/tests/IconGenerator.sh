#!/usr/bin/env bash
# The committed icon is exactly what its generator draws, so redrawing it starts from
# the picture that ships.   IconGenerator.sh RES_DIR ICON
set -euo pipefail
dir=$1 icon=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$dir/make_icon.py" "$work/$icon"
if ! cmp -s "$work/$icon" "$dir/$icon"; then
  echo "FAIL: $dir/$icon differs from what make_icon.py beside it draws; rerun the generator" >&2
  exit 1
fi
