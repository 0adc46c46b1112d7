# Builds the Windows package build-windows/quorvix-VERSION-windows-x64.zip with Debian's mingw-w64:
# the build machine's tools first (build-windows/native/); SDL2 for Windows, built as a DLL
# from Debian's own source package of the Linux build's version, kept in ~/.cache/quorvix/
# and reused while the version matches; CLI11's headers; then the game (build-windows/game/).
# Sourced by windows.sh and tests/release/windows/run.sh, after tools/deps.sh. QX_JOBS, when set, is
# the number of build jobs (default: one per processor). A release build: SOURCE_DATE_EPOCH
# from the last commit, no path of the build folder in what ships; QX_WINDOWS_ZIP names the zip.

# What the Windows build needs from Debian.
QX_WINDOWS_PACKAGES=("${QX_BUILD_PACKAGES[@]}" g++-mingw-w64-x86-64-posix dpkg-dev libcli11-dev python3)

qx_windows_cache() { echo "${XDG_CACHE_HOME:-$HOME/.cache}/quorvix"; }

# qx_windows_source PACKAGE VERSION DIR: Debian's source package PACKAGE of VERSION, unpacked
# with its patches into DIR. The system's own archive entries serve as source entries in a
# private sources folder, so that the system's lists stay as they are.
qx_windows_source() {
  local package=$1 version=$2 dir=$3
  local apt=$dir.apt
  rm -rf "$apt" "$dir"
  mkdir -p "$apt/sources" "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/download"
  local list
  for list in /etc/apt/sources.list.d/*.sources; do
    [ -f "$list" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$list" >"$apt/sources/$(basename "$list")"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$apt/sources/system.list"
  fi
  local options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources"
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Debug::NoLocking=1
    -o APT::Sandbox::User="$(id -un)")
  # (An entry without sources fails its part of the update; the package may be found in another.)
  apt-get "${options[@]}" -qq update || true
  (cd "$apt/download" && apt-get "${options[@]}" -qq source --download-only "$package=$version") &&
    dpkg-source -x "$apt/download/${package}_${version#*:}.dsc" "$dir" >/dev/null &&
    rm -rf "$apt"
}

# The version of a Debian package as installed ("" when it is not).
qx_windows_installed_version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || true; }

# qx_windows_sdl2 ROOT: SDL2 for Windows, the same version as the Linux build's, as a DLL;
# prints its prefix.
qx_windows_sdl2() {
  local root=$1
  local version
  version=$(qx_windows_installed_version libsdl2-dev)
  [ -n "$version" ] || { echo "libsdl2-dev is not installed" >&2; return 1; }
  local upstream=${version%%+*}
  upstream=${upstream%%-*}
  # (-r2: built with its folders' paths mapped out of the DLL, so that it is the same on every
  # machine; earlier builds of the cache held them.)
  local prefix
  prefix=$(qx_windows_cache)/sdl2-windows-$upstream-r2
  if [ "$(cat "$prefix/debian-version" 2>/dev/null)" != "$version" ]; then
    echo "Building SDL2 $version for Windows into $prefix" >&2
    local work=$prefix.work
    rm -rf "$work" "$prefix"
    mkdir -p "$work"
    qx_windows_source libsdl2 "$version" "$work/source" >&2 &&
      cmake -S "$work/source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF \
        -DCMAKE_C_FLAGS="-ffile-prefix-map=$work/source=sdl2 -ffile-prefix-map=$work/build=sdl2-build" \
        >"$work/configure.log" 2>&1 &&
      cmake --build "$work/build" -j "${QX_JOBS:-$(nproc)}" >"$work/build.log" 2>&1 &&
      cmake --install "$work/build" >/dev/null || {
      echo "SDL2 for Windows did not build; see $work" >&2
      return 1
    }
    echo "$version" >"$prefix/debian-version"
    rm -rf "$work"
  fi
  echo "$prefix"
}

# qx_windows_headers ROOT: the header-only CLI11 of the system, with its CMake package, in a
# prefix of its own (the mingw sysroot does not hold it); prints the prefix.
qx_windows_headers() {
  local prefix=$1/build-windows/headers
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  ln -sfn /usr/include/CLI "$prefix/include/CLI"
  ln -sfn /usr/share/cmake/CLI11 "$prefix/share/cmake/CLI11"
  echo "$prefix"
}

# qx_windows_build ROOT: the native tools, the libraries for Windows, then the game and its zip,
# with its SHA256SUMS beside it.
qx_windows_build() {
  local root=$1
  local out=$root/build-windows
  local native=$out/native game=$out/game
  local sdl2 headers
  qx_source_date_epoch "$root"
  sdl2=$(qx_windows_sdl2 "$root") && headers=$(qx_windows_headers "$root") || return 1
  if [ ! -f "$native/build.ninja" ]; then
    cmake -S "$root" --preset native -B "$native" -DCMAKE_BUILD_TYPE=Release -DQX_BUILD_SDL=OFF \
      -DQX_BUILD_TESTS=OFF -DQX_WARNINGS_AS_ERRORS=OFF >/dev/null || return 1
  fi
  cmake --build "$native" -j "${QX_JOBS:-$(nproc)}" --target fontgen arrconv titleart quorvix-icon quorvix-ico ||
    return 1
  # pkg-config answers for Windows only.
  export PKG_CONFIG_LIBDIR=$sdl2/lib/pkgconfig
  # Configured every time, so that a build folder made before takes today's choices too.
  cmake -S "$root" --preset windows \
    -DQX_WINDOWS_PREFIX="$sdl2;$headers" -DSDL2_DIR="$sdl2/lib/cmake/SDL2" \
    -DQX_FONTGEN="$native/fontgen" -DQX_HOST_TOOLS="$native/tools" >/dev/null || return 1
  cmake --build "$game" -j "${QX_JOBS:-$(nproc)}" --target windows_package || return 1
  local zip
  zip=$(cd "$game" && ls quorvix-*-windows-x64.zip) || return 1
  rm -f "$out"/quorvix-*windows-x64.zip "$out/SHA256SUMS"
  cp "$game/$zip" "$out/$zip"
  (cd "$out" && sha256sum "$zip" >SHA256SUMS) || return 1
  QX_WINDOWS_ZIP=$out/$zip
}
