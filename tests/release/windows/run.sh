#!/usr/bin/env bash
# Builds the Windows package (as windows.sh does) and tests it under Wine on an Xvfb display of
# its own (tests/release/windows/wine_test.py); the Wine prefix and the runs are in build-windows/test/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
cd "$root"
. tools/deps.sh
. tools/windows/build.sh
qx_install "${QX_WINDOWS_PACKAGES[@]}" wine wine64 xvfb xdotool xauth libx11-dev python3 icoutils
started=$SECONDS
qx_windows_build "$root"
cmake --build build-windows/game -j "${QX_JOBS:-$(nproc)}" --target windows_files_test
echo "Windows build: $((SECONDS - started)) s"
test_dir=$root/build-windows/test
mkdir -p "$test_dir"
# The window's pixels as the X server has them, with the grabber the Linux window test uses too.
if [ ! "$test_dir/qx_xgrab" -nt tests/support/x11/xgrab.cpp ]; then
  g++ -O2 -o "$test_dir/qx_xgrab" tests/support/x11/xgrab.cpp -lX11
fi
build-windows/native/tools/arrconv to-png build-windows/game/data/qxtitle.arr "$test_dir/title.png" >/dev/null
started=$SECONDS
python3 tests/release/windows/wine_test.py --zip "$QX_WINDOWS_ZIP" --xgrab "$test_dir/qx_xgrab" \
  --title-png "$test_dir/title.png" --files-test build-windows/game/tools/windows/windows_files_test.exe \
  --work "$test_dir/run"
echo "Wine tests: $((SECONDS - started)) s"
