#!/bb/busybox sh
# The guest's first process: a bench PC made of the host's own /usr, read-only over
# 9p, and of a root file system in memory that holds what a bench's administrator
# sets up (the users, the group novr16, the allow-list, the launcher with its
# capability). It runs the cases, prints what each showed, and tells QEMU how they
# went through the isa-debug-exit port: 0 when every case passed, else 1.
export PATH=/bb
/bb/busybox --install -s /bb
mkdir -p /proc /sys /dev /tmp /host /usr /etc /var/cache /home
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
chmod 1777 /tmp

Finish() {
    # The byte becomes QEMU's exit status ((byte << 1) | 1); poweroff is only for a
    # machine that lacks the port.
    printf "\\$(printf %03o "$1")" | dd of=/dev/port bs=1 seek=244 count=1 conv=notrunc 2>/dev/null
    poweroff -f
}

. /vm.conf
for module in $MODULES; do
    insmod "/modules/$module.ko" || { echo "guest: cannot load $module"; Finish 2; }
done
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=512000,cache=loose host /host || { echo "guest: cannot mount the host"; Finish 2; }
mount --bind /host/usr /usr
for link in bin lib lib64 sbin; do
    ln -s "usr/$link" "/$link"
done
ln -s /host/var/cache/fontconfig /var/cache/fontconfig
ln -s /host/etc/fonts /etc/fonts
cp /host/etc/ld.so.cache /etc/ld.so.cache

# Users: bench is in the group novr16, other is not.
cat >/etc/passwd <<'END'
root:x:0:0:root:/root:/bin/sh
bench:x:1000:1000:bench:/home/bench:/bin/sh
other:x:1001:1001:other:/home/other:/bin/sh
END
cat >/etc/group <<'END'
root:x:0:
novr16:x:999:bench
bench:x:1000:
other:x:1001:
END
printf 'passwd: files\ngroup: files\n' >/etc/nsswitch.conf
for user in bench other; do
    mkdir -p "/home/$user/run"
    chown -R "$user:$user" "/home/$user"
    chmod 0700 "/home/$user/run"
done
mkdir -p /etc/novr16
echo 300 >/etc/novr16/ports.conf
chmod 0755 /etc /etc/novr16
chmod 0644 /etc/novr16/ports.conf

# The build tree at its own path, so the launcher grants from the folder it was built
# for; in memory, where it can hold a file capability.
mkdir -p "$BUILD/bin" "$BUILD/lib"
for program in novr16-ports novr16-check NOVR16 PLOM16; do
    cp "/host$BUILD/bin/$program" "$BUILD/bin/$program"
done
cp "/host$BUILD/lib/libQUELD32.so" "$BUILD/lib/libQUELD32.so"
/usr/sbin/setcap cap_sys_rawio+ep "$BUILD/bin/novr16-ports" || { echo "guest: setcap failed"; Finish 2; }
echo "guest: $(uname -sr), launcher $(/usr/sbin/getcap "$BUILD/bin/novr16-ports")"

. /cases.sh
echo "guest: $PASSED passed, $FAILED failed"
Finish $((FAILED > 0))
