#!/usr/bin/env bash
# Two builds of one commit give the same bytes: the Debian package (package.sh) and the Windows
# zip (windows.sh) are each built in two fresh clones of the commit checked out here, in
# build-reproducible/first/ under umask 022 and in build-reproducible/second place/ (a path with
# a space) cloned and built under umask 077, and their sha256 compared; on a difference,
# diffoscope's report when diffoscope is installed.
# Changes not committed are not in the clones. The SDL2 for Windows that ~/.cache/quorvix/ keeps
# serves both builds. QX_JOBS, when set, is the number of build jobs.
#   tests/release/reproducible/run.sh [--with-this-tree]
# --with-this-tree (./test.sh, after its package steps): the first build is the one this tree
# already holds (build-package/, build-windows/), when the tree has no change and holds both;
# only the second is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
cd "$root"
. tools/deps.sh
. tools/windows/build.sh
qx_install "${QX_BUILD_PACKAGES[@]}" "${QX_WINDOWS_PACKAGES[@]}" git
commit=$(git rev-parse HEAD)
[ -z "$(git status --porcelain --untracked-files=no)" ] || echo "Note: the changes not committed are not built here"
work=$root/build-reproducible
rm -rf "$work"
mkdir -p "$work"
folders=("$work/first" "$work/second place")
to_build=("${folders[@]}")
if [ "${1:-}" = "--with-this-tree" ] && [ -z "$(git status --porcelain)" ] &&
  ls build-package/quorvix_*.deb build-windows/quorvix-*-windows-x64.zip >/dev/null 2>&1; then
  folders[0]=$root
  to_build=("${folders[1]}")
  echo "The first build is this tree's own"
fi
started=$SECONDS
for folder in "${to_build[@]}"; do
  mask=022
  [ "$folder" = "${folders[1]}" ] && mask=077
  echo "Building $commit in $folder under umask $mask"
  (umask "$mask" && git clone -q --shared --no-checkout "$root" "$folder" &&
    git -C "$folder" checkout -q --detach "$commit" &&
    cd "$folder" && ./package.sh >"$folder.package.log" 2>&1 && ./windows.sh >"$folder.windows.log" 2>&1) || {
    echo "FAILED: the build in $folder; see $folder.package.log and $folder.windows.log"
    tail -n 20 "$folder.package.log" "$folder.windows.log" 2>/dev/null
    exit 1
  }
done
echo "Built in $((SECONDS - started)) s"

failed=0
for pattern in "build-package/quorvix_*.deb" "build-windows/quorvix-*-windows-x64.zip"; do
  # shellcheck disable=SC2086 # the pattern is meant to expand
  first=$(cd "${folders[0]}" && ls $pattern)
  # shellcheck disable=SC2086
  second=$(cd "${folders[1]}" && ls $pattern)
  sums=("$(sha256sum <"${folders[0]}/$first" | cut -d' ' -f1)" "$(sha256sum <"${folders[1]}/$second" | cut -d' ' -f1)")
  if [ "$first" = "$second" ] && [ "${sums[0]}" = "${sums[1]}" ]; then
    echo "same bytes: $first (sha256 ${sums[0]})"
    continue
  fi
  failed=1
  echo "FAILED: $first (sha256 ${sums[0]}) and $second (sha256 ${sums[1]}) differ"
  if command -v diffoscope >/dev/null; then
    diffoscope --text - "${folders[0]}/$first" "${folders[1]}/$second" | head -n 300 || true
  else
    echo "(diffoscope is not installed; install it for a report of the differences)"
  fi
done
exit "$failed"
