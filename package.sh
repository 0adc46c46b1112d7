#!/usr/bin/env bash
# Installs what is missing, builds the game for release as Debian lays it out
# (/usr/games, /usr/share/quorvix) and writes the Debian package
# build-package/quorvix_VERSION_ARCH.deb with its SHA256SUMS beside it, and the screenshots the
# software centres' description names (build-package/screenshots/, to publish at its addresses);
# prints the package's path last. QX_JOBS, when set, is the number of build jobs.
set -euo pipefail
cd "$(dirname "$0")"
# The package's modes are the usual ones whatever the builder's umask: CPack makes the package's
# folders and the members of the .deb itself with the umask in force.
umask 022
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
rm -f build-package/quorvix_*.deb build-package/SHA256SUMS
(cd build-package && cpack -G DEB >/dev/null && sha256sum quorvix_*.deb >SHA256SUMS)

# The title, and the court in a one-player game's first rally.
mkdir -p build-package/screenshots
printf 'wait 1000\nshot title.png\nkey b\nkey 1\nkey 0 Enter\nwait 2500\nshot court.png\n' |
  (cd build-package/screenshots && ../hosts/headless/quorvix-headless --data-dir ../data --clock 12:00:00)
ls build-package/quorvix_*.deb
