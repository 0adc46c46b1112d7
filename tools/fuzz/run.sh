#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in their own build directory and runs them for
# SECONDS (60 unless given) in all, shared among them: the title loader, the
# settings file, the replay file, the online message decoder, the room code and
# the runner's script. Exits non-zero when a fuzzer finds a crash; the input
# that caused it is left in the build directory's fuzz-artifacts/.
#
# usage: tools/fuzz/run.sh [SECONDS]      build directory: $QX_FUZZ_BUILD_DIR or build-fuzz
set -eu
seconds=${1:-60}
targets="load_image settings_file replay_file online_message room_code script"
share=$(( seconds / 6 ))
[ "$share" -ge 1 ] || share=1
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QX_FUZZ_BUILD_DIR:-$root/build-fuzz}

# Everything the targets link is built with coverage for the fuzzer and with the
# sanitizers, which stop at the first fault.
cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DQX_SANITIZE=ON -DQX_FUZZ=ON -DQX_BUILD_SDL=OFF -DQX_BUILD_TESTS=OFF -DQX_EXPORT=OFF >/dev/null
# shellcheck disable=SC2086 # the names are words
cmake --build "$build" --parallel 6 --target $(for t in $targets; do printf 'fuzz_%s ' "$t"; done)

# New inputs go to the build directory; the seeds in the repository (where a
# target has them) stay as they are.
mkdir -p "$build/fuzz-artifacts"
for target in $targets; do
  case $target in
    load_image) seeds=corpus length=6100 ;;
    settings_file) seeds=corpus-settings length=4096 ;;
    replay_file) seeds=corpus-replay length=4096 ;;
    script) seeds=corpus-script length=4096 ;;
    *) seeds= length=600 ;;
  esac
  mkdir -p "$build/fuzz-corpus-$target"
  echo "=== fuzz_$target, $share s"
  # shellcheck disable=SC2046 # no seeds: no folder
  "$build/tools/fuzz_$target" \
    -max_total_time="$share" -max_len="$length" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-artifacts/" \
    "$build/fuzz-corpus-$target" $([ -n "$seeds" ] && echo "$root/tools/fuzz/$seeds")
done
