#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in their own build directory and runs them for
# SECONDS (60 unless given) in all, half each: the title loader's and the
# settings file's reader and writer. Exits non-zero when a fuzzer finds a crash;
# the input that caused it is left in the build directory's fuzz-artifacts/.
#
# usage: tools/fuzz/run.sh [SECONDS]      build directory: $QX_FUZZ_BUILD_DIR or build-fuzz
set -eu
seconds=${1:-60}
half=$(( (seconds + 1) / 2 ))
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QX_FUZZ_BUILD_DIR:-$root/build-fuzz}

# Everything the targets link is built with coverage for the fuzzer and with the
# sanitizers, which stop at the first fault.
cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DQX_SANITIZE=ON -DQX_FUZZ=ON -DQX_BUILD_SDL=OFF -DQX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz_load_image fuzz_settings_file --parallel 6

# New inputs go to the build directory; the seeds in the repository stay as they are.
mkdir -p "$build/fuzz-corpus" "$build/fuzz-corpus-settings" "$build/fuzz-artifacts"
"$build/tools/fuzz_load_image" \
  -max_total_time="$half" -max_len=6100 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$build/fuzz-artifacts/" \
  "$build/fuzz-corpus" "$root/tools/fuzz/corpus"
exec "$build/tools/fuzz_settings_file" \
  -max_total_time="$half" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$build/fuzz-artifacts/" \
  "$build/fuzz-corpus-settings" "$root/tools/fuzz/corpus-settings"
