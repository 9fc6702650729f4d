#!/usr/bin/env bash
# Builds the Debian package novr16 as build-package/novr16_VERSION_ARCH.deb: ./package.sh
set -euo pipefail
KLNOVR_TOP=$(cd "$(dirname "$0")" && pwd)
source "$KLNOVR_TOP/scripts/setup.sh"
klnovr_install_missing

# Debian's own compiler and linker flags (hardening included), and no build type's
# flags of CMake's on top, as Debian's packaging tools build.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# Given on every run, since CMake reads the environment's flags only into a new cache,
# and no CPPFLAGS at all, where Debian puts _FORTIFY_SOURCE. The installed launcher grants
# only from /usr/bin, the bindir of its prefix; this build's own from its bin/ alone.
klnovr_build build-package -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DKLNOVR_SANITIZE=OFF \
  -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS" -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS"
cpack --config "$KLNOVR_TOP/build-package/CPackConfig.cmake" -B "$KLNOVR_TOP/build-package" >/dev/null
ctest --test-dir "$KLNOVR_TOP/build-package" -L package --output-on-failure
ls "$KLNOVR_TOP"/build-package/novr16_*.deb
