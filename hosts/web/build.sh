# Builds the web page into build-web/page/: index.html, loader.js, quorvix.js,
# quorvix.wasm, quorvix.data (the title file), the manifest, icons and service
# worker, and the online module online.js. The font table, the title file and the icons are made by tools built
# for this machine first, in build-web-native/.
# Sourced by web.sh and hosts/web/tests/run.sh, after tools/deps.sh.

# What the page's build needs from Debian (libnats and libsodium for the native runner the tests use).
QX_WEB_PACKAGES=(cmake ninja-build g++ pkg-config libfreetype-dev fonts-pc libstb-dev libnats-dev libsodium-dev emscripten)
# npm for the online and video modules' packages (bundle_module.sh), unless one is there.
command -v npm >/dev/null || QX_WEB_PACKAGES+=(npm)

# Emscripten's JavaScript optimiser loads its parser from Debian's node
# modules, which a node from elsewhere does not search by itself.
qx_web_environment() {
  if [ -d /usr/share/nodejs ]; then
    export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  fi
}

# qx_web_build ROOT [TARGET...]: the native tools, then TARGETs (default: the
# page, web_page) of the Emscripten build.
qx_web_build() {
  local root=$1
  shift
  local targets=("$@")
  [ ${#targets[@]} -eq 0 ] && targets=(web_page)
  local native=$root/build-web-native
  local web=$root/build-web
  qx_web_environment
  if [ ! -f "$native/build.ninja" ]; then
    # The native runner here is the wasm one's reference, without the export (FFmpeg, GIFLIB).
    cmake -S "$root" --preset native -B "$native" -DQX_BUILD_SDL=OFF -DQX_BUILD_TESTS=OFF -DQX_EXPORT=OFF \
      -DQX_WARNINGS_AS_ERRORS=OFF >/dev/null
  fi
  local native_targets=(fontgen arrconv titleart quorvix-icon)
  local target
  for target in "${targets[@]}"; do
    [ "$target" = quorvix-headless ] && native_targets+=(quorvix-headless title_data)
  done
  cmake --build "$native" --target "${native_targets[@]}"
  # Optimised for size: the page's first visit has a budget (tests/size.test.mjs).
  if [ ! -f "$web/build.ninja" ] || ! grep -q '^CMAKE_BUILD_TYPE:STRING=MinSizeRel$' "$web/CMakeCache.txt"; then
    emcmake cmake -S "$root" --preset web \
      -DQX_FONTGEN="$native/fontgen" -DQX_HOST_TOOLS="$native/tools" >/dev/null
  fi
  cmake --build "$web" --target "${targets[@]}"
}
