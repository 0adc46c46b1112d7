#!/usr/bin/env bash
# Installs what is missing, builds the game for release as Debian lays it out
# (/usr/games, /usr/share/quorvix) and writes the Debian package
# build-package/quorvix_VERSION_ARCH.deb; prints the package's path last. QX_JOBS, when set, is the
# number of build jobs.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
qx_install "${QX_BUILD_PACKAGES[@]}" dpkg-dev
# Every time stamp the build writes (the package's files and its members) is the last commit's.
qx_source_date_epoch "$PWD"

# Debian's own compiler and linker flags, all hardening on; a release build (QX_RELEASE): no path
# of this folder in the programs, so that a build from any folder gives the same package.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake --preset release \
  -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build --preset release ${QX_JOBS:+-j "$QX_JOBS"}
rm -f build-package/quorvix_*.deb
(cd build-package && cpack -G DEB >/dev/null)
ls build-package/quorvix_*.deb
