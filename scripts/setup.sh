# Sourced by the top-level commands: installs what a fresh Debian 12 machine lacks.
# shellcheck shell=bash

KLNOVR_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev libxcb1-dev libgl-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick
  openbox xclip
  fonts-dejavu-core fonts-liberation
  libqt6sql6-sqlite libqt6sql6-psql postgresql
  python3 librsvg2-bin man-db desktop-file-utils appstream dpkg-dev file lintian
  python3-jsonschema perl
  qt6-charts-dev libqt6opengl6-dev libqt6svg6
  clang libclang-rt-14-dev
  qemu-system-x86 busybox-static libcap2-bin util-linux
)

klnovr_install_missing() {
  local missing=()
  local p
  for p in "${KLNOVR_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; return 1; }
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# klnovr_build DIR [cmake options...] [-- targets...]: configure, then build the
# targets named, or everything.
klnovr_build() {
  local dir=$1
  shift
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift && targets=(--target "$@")
  cmake -S "$KLNOVR_TOP" -B "$KLNOVR_TOP/$dir" "${options[@]}" >/dev/null &&
    cmake --build "$KLNOVR_TOP/$dir" -j"$(nproc)" "${targets[@]}"
}

# klnovr_vm_kernel DIR: Debian's stock kernel for the tests that boot one, and the few
# modules they load, unpacked from linux-image-amd64 into DIR (once) without running
# its maintainer scripts, which would install it on this machine. Prints the kernel.
klnovr_vm_kernel() {
  local dir=$1 image kernel fetch try sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  for try in first again; do
    image=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p' | head -n 1)
    if [ -n "$image" ]; then
      kernel=$dir/$image/vmlinuz
      [ -f "$kernel" ] && { echo "$kernel"; return 0; }
      mkdir -p "$dir" && fetch=$(mktemp -d "$dir/fetch.XXXXXX") || return 1
      if (cd "$fetch" && apt-get download -q "$image") </dev/null >&2 && mkdir "$fetch/$image" &&
        dpkg-deb --fsys-tarfile "$fetch"/"$image"_*.deb |
        tar -x -C "$fetch/$image" --wildcards './boot/vmlinuz-*' './lib/modules/*/kernel/drivers/virtio/*' \
          './lib/modules/*/kernel/net/9p/*' './lib/modules/*/kernel/fs/9p/*' './lib/modules/*/kernel/fs/netfs/*' \
          './lib/modules/*/kernel/fs/fscache/*' &&
        mv "$fetch/$image"/boot/vmlinuz-* "$fetch/$image/vmlinuz" && rm -rf "${dir:?}/$image" &&
        mv "$fetch/$image" "$dir/$image"; then
        rm -rf "$fetch"
        echo "$kernel"
        return 0
      fi
      rm -rf "$fetch"
    fi
    # The lists may be missing, or older than the mirror: read them anew, once.
    [ "$try" = first ] && "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
  done
  echo "could not fetch the kernel of Debian's linux-image-amd64 into $dir" >&2
  return 1
}
