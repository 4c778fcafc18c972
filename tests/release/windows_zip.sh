# The Windows zip, made by one command (the zip target): both programs as built, and a
# README.txt with CRLF line ends that names both programs and the administrator prompt.
source "$SOURCE_DIR/tests/lib/common.sh"
[ -f "$BUILD_WIN_DIR/CMakeCache.txt" ] || { fail "no Windows build in $BUILD_WIN_DIR"; finish; }
cmake --build "$BUILD_WIN_DIR" --target zip >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; fail "zip target"; finish; }
zip=$(ls "$BUILD_WIN_DIR"/trovik-*-windows-x64.zip 2>/dev/null | head -1)
[ -n "$zip" ] || { fail "no trovik-*-windows-x64.zip in $BUILD_WIN_DIR"; finish; }
mkdir "$WORK/unpacked"
python3 -m zipfile -e "$zip" "$WORK/unpacked" || fail "unzip $zip"
top=$(basename "$zip" .zip)
check_eq "entries" "$top/README.txt $top/trovik-noadmin.exe $top/trovik.exe" \
  "$(cd "$WORK/unpacked" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ' | sed 's/ $//')"
for program in trovik.exe trovik-noadmin.exe; do
  cmp -s "$BUILD_WIN_DIR/$program" "$WORK/unpacked/$top/$program" && pass "$program as built" || fail "$program differs from the build"
done
readme=$WORK/unpacked/$top/README.txt
lines=$(wc -l <"$readme")
check_eq "README.txt: every line ends in CRLF" "$lines" "$(grep -c $'\r$' "$readme")"
grep -q "trovik-noadmin.exe" "$readme" && grep -q "administrator" "$readme" && pass "README.txt names both programs and the rights" \
  || fail "README.txt does not say which program to pick"
finish
