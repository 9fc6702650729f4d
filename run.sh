#!/usr/bin/env bash
# Builds the testers and starts one on the simulated card: ./run.sh [NOVR16|PLOM16|novr16-bench]
set -euo pipefail
KLNOVR_TOP=$(cd "$(dirname "$0")" && pwd)
source "$KLNOVR_TOP/scripts/setup.sh"
program=${1:-NOVR16}
case "$program" in
  NOVR16|PLOM16|novr16-bench) ;;
  *) echo "usage: $0 [NOVR16|PLOM16|novr16-bench]" >&2; exit 2 ;;
esac
klnovr_install_missing
klnovr_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -- "$program"
export QUELD32_PORTS=${QUELD32_PORTS:-sim}
exec "$KLNOVR_TOP/build/bin/$program"
