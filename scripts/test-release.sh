#!/usr/bin/env bash
# Builds the tests and the benchmarks optimised, as scripts/play.sh builds the game, with warnings as
# errors, and runs every test headless there: the tests must pass without the sanitizers too (which
# keep freed memory aside and slow everything down). JOBS=n limits the parallel build and test jobs
# (default: every core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
jobs="${JOBS:-$(nproc)}"
cmake -S "$root" -B "$root/build/release-tests" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DENGINE_WERROR=ON -DENGINE_TESTS=ON -DENGINE_BENCH=ON
cmake --build "$root/build/release-tests" -j "$jobs"
source "$root/scripts/test-order.sh"
export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
export ALSOFT_DRIVERS=null
cd "$root/build/release-tests"
ctest --output-on-failure -j "$jobs" --timeout 300
