#!/usr/bin/env bash
# The Debian package's tests: installs what they need, builds the package with
# package.sh and checks it with package_test.py.
set -euo pipefail
cd "$(dirname "$0")/../../.."
. tools/deps.sh
qx_install lintian desktop-file-utils appstream xvfb xdotool xauth
package=$(./package.sh | tail -n 1)
exec python3 tests/release/package/package_test.py "$package"
