# The Debian package on a clean copy of this system: dpkg -i inside a private mount namespace
# whose root is an overlay of / (nothing of the real system changes), then, in a network
# namespace with ping_group_range open, a normal user (nobody) runs the installed programs
# against 127.0.0.1: trovik-noadmin through ICMP datagram sockets, trovik through the
# cap_net_raw that the postinst gave it. Also the postinst's fallback without setcap, and removal.
source "$SOURCE_DIR/tests/lib/common.sh"
need_root "dpkg -i into an overlay root, network namespace"
for t in cpack dpkg-deb unshare chroot Xvfb xdotool xwd; do command -v $t >/dev/null || skip "$t is not installed"; done
[ -f "$BUILD_DIR/CPackConfig.cmake" ] || { fail "no CPackConfig.cmake in $BUILD_DIR"; finish; }

cpack --config "$BUILD_DIR/CPackConfig.cmake" -G DEB -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1 \
  || { cat "$WORK/cpack.log"; fail "cpack -G DEB"; finish; }
deb=$(ls "$WORK"/pkg/trovik_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { fail "cpack made no trovik_*.deb"; finish; }
pass "built $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for p in libx11-6 libgl1 libcap2 libcap2-bin; do
  case ", $depends," in *", $p"[\ ,]*) pass "depends on $p" ;; *) fail "does not depend on $p" ;; esac
done
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx './postinst' && pass "has a postinst" || fail "no postinst"

# The inner script's mounts are private to its namespace; should one ever show here, unmount
# it before the work directory is removed, so that removal never reaches into a mount.
on_exit "findmnt -rn -o TARGET | grep -F '$WORK/' | sort -r | xargs -r -n1 umount -l"
bash=$(command -v bash)
WORK=$WORK unshare --mount --net --pid --fork --mount-proc --propagation private "$bash" "$SOURCE_DIR/tests/release/deb_install_inside.sh" "$deb"
status=$?
check_eq "inside the overlay root (failures listed above)" 0 "$status"
finish
