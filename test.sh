#!/usr/bin/env bash
# Builds the normal and the sanitizer configuration and runs every test in both.
set -euo pipefail
KLNOVR_TOP=$(cd "$(dirname "$0")" && pwd)
source "$KLNOVR_TOP/scripts/setup.sh"
klnovr_install_missing

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$KLNOVR_TOP/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

for config in "build -DCMAKE_BUILD_TYPE=RelWithDebInfo" "build-asan -DCMAKE_BUILD_TYPE=Debug -DKLNOVR_SANITIZE=ON"; do
  read -r dir options <<<"$config"
  echo "== $dir"
  # shellcheck disable=SC2086
  klnovr_build "$dir" $options
  ctest --test-dir "$KLNOVR_TOP/$dir" --output-on-failure -j2
done
