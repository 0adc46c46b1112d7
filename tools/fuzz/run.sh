#!/bin/sh
# Builds the title loader's fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in its own build directory and runs it for SECONDS
# (60 unless given). Exits non-zero when the fuzzer finds a crash; the input that
# caused it is left in the build directory's fuzz-artifacts/.
#
# usage: tools/fuzz/run.sh [SECONDS]      build directory: $QX_FUZZ_BUILD_DIR or build-fuzz
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QX_FUZZ_BUILD_DIR:-$root/build-fuzz}

# Everything the target links is built with coverage for the fuzzer and with the
# sanitizers, which stop at the first fault.
cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DQX_SANITIZE=ON -DQX_FUZZ=ON -DQX_BUILD_SDL=OFF -DQX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz_load_image --parallel

# New inputs go to the build directory; the seeds in the repository stay as they are.
mkdir -p "$build/fuzz-corpus" "$build/fuzz-artifacts"
exec "$build/tools/fuzz_load_image" \
  -max_total_time="$seconds" -max_len=6100 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$build/fuzz-artifacts/" \
  "$build/fuzz-corpus" "$root/tools/fuzz/corpus"
