# cmake --install puts both programs in bin, the desktop entry in share/applications and the
# icon in the hicolor theme; the installed programs run (usage refusal without a display).
source "$SOURCE_DIR/tests/lib/common.sh"
unset DISPLAY
root=$WORK/root
cmake --install "$BUILD_DIR" --prefix "$root" >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log"; fail "cmake --install"; finish; }
for f in bin/trovik bin/trovik-noadmin; do
  [ -x "$root/$f" ] && pass "$f installed, executable" || fail "$f missing or not executable"
done
check_eq "files" "bin/trovik bin/trovik-noadmin share/applications/trovik.desktop share/icons/hicolor/48x48/apps/trovik.png share/icons/hicolor/scalable/apps/trovik.svg" \
  "$(cd "$root" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ' | sed 's/ $//')"

desktop=$root/share/applications/trovik.desktop
for line in "Type=Application" "Exec=trovik" "Icon=trovik" "Terminal=false" "StartupWMClass=Trovik"; do
  grep -qx "$line" "$desktop" && pass "desktop entry: $line" || fail "desktop entry lacks $line"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" >"$WORK/validate" 2>&1 && pass "desktop-file-validate" || fail "desktop-file-validate: $(cat "$WORK/validate")"
fi
check_eq "48x48 icon" "PNG 48 48" "$(python3 -c '
import struct, sys
d = open(sys.argv[1], "rb").read(24)
print("PNG" if d[:8] == b"\x89PNG\r\n\x1a\n" else "not PNG", *struct.unpack(">II", d[16:24]))' "$root/share/icons/hicolor/48x48/apps/trovik.png")"
python3 -c 'import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg")' \
  "$root/share/icons/hicolor/scalable/apps/trovik.svg" && pass "scalable icon is SVG" || fail "scalable icon is not SVG"

# The installed programs are complete: they start and refuse a bare option with the usage (-1).
for program in trovik trovik-noadmin; do
  "$root/bin/$program" -m >/dev/null 2>"$WORK/err" </dev/null
  check_eq "installed $program -m: status" 255 "$?"
  grep -q "Usage: trovik" "$WORK/err" && pass "installed $program: usage text" || fail "installed $program: no usage text"
done
finish
