#!/usr/bin/env bash
# Installs what is missing and builds the game for 64-bit Windows into
# build-windows/quorvix-VERSION-windows-x64.zip (one folder of that name: quorvix.exe, SDL2.dll,
# the title file, the README, the news and the licences) with its SHA256SUMS beside it; prints the
# zip's path last.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
. tools/windows/build.sh
qx_install "${QX_WINDOWS_PACKAGES[@]}"
qx_windows_build "$PWD"
ls "$QX_WINDOWS_ZIP"
