#!/usr/bin/env bash
# The real port path on a real kernel: Debian's stock kernel booted in QEMU (TCG, as
# no accelerator is at hand) from an initramfs of busybox, with the host's root file
# system shared read-only, runs the build's launcher and programs as a bench PC
# would. The guest prints what each case showed and sends its verdict through QEMU's
# isa-debug-exit port.   VmTest.sh SOURCE BUILD
set -euo pipefail
source_dir=$1
build=$(realpath "$2")
here=$source_dir/testing/vm
# The guest runs the build's own programs, so they must be the guest's kind.
if [ "$(uname -m)" != x86_64 ]; then
  echo "SKIP: the programs are built for $(uname -m); the guest is an x86-64 PC"
  exit 77
fi
case $build in
  *[[:space:]]*) echo "FAIL: the guest cannot take a build folder with blanks in its path: $build" >&2; exit 1 ;;
esac

# shellcheck source=../../scripts/setup.sh
source "$source_dir/scripts/setup.sh"
kernel=$(klnovr_vm_kernel "$build/vm-kernel")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# In the order they depend on each other.
modules=(virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci 9pnet 9pnet_virtio netfs fscache 9p)
root=$work/root
mkdir -p "$root/bb" "$root/modules"
cp "$(command -v busybox)" "$root/bb/busybox"
file -L "$root/bb/busybox" | grep -q 'statically linked' || { echo "FAIL: busybox is not the static one (busybox-static)" >&2; exit 1; }
for module in "${modules[@]}"; do
  found=$(find "$(dirname "$kernel")/lib/modules" -name "$module.ko")
  [ -n "$found" ] || { echo "FAIL: the kernel's package has no $module.ko" >&2; exit 1; }
  cp "$found" "$root/modules/"
done
install -m 0755 "$here/GuestInit.sh" "$root/init"
install -m 0644 "$here/GuestCases.sh" "$root/cases.sh"
printf 'BUILD=%s\nMODULES="%s"\n' "$build" "${modules[*]}" >"$root/vm.conf"
(cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null) >"$work/initramfs"

console=$work/console
started=$(date +%s.%N)
status=0
# The bound is for a guest that hangs; the verdict is the guest's own.
timeout 240 qemu-system-x86_64 -accel tcg -m 1024 -nodefaults -no-reboot -display none -monitor none \
  -serial "file:$console" -kernel "$kernel" -initrd "$work/initramfs" \
  -append "console=ttyS0 quiet panic=-1 rdinit=/init" \
  -virtfs local,path=/,mount_tag=host,security_model=none,readonly=on \
  -device isa-debug-exit,iobase=0xf4,iosize=0x04 || status=$?
ended=$(date +%s.%N)

cat "$console"
awk -v a="$started" -v b="$ended" -v k="$(basename "$(dirname "$kernel")")" 'BEGIN { printf "vm: %s booted and ran the cases in %.1f s\n", k, b - a }'
# isa-debug-exit: QEMU ends with (byte << 1) | 1, so 1 is the guest's 0.
case $status in
  1) exit 0 ;;
  3) echo "FAIL: a case failed in the guest" >&2 ;;
  124) echo "FAIL: the guest did not finish within 240 s" >&2 ;;
  *) echo "FAIL: QEMU ended with status $status before the guest gave a verdict" >&2 ;;
esac
exit 1
