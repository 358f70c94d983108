#!/usr/bin/env bash
# Builds the game, its tools and the tests with AddressSanitizer and UndefinedBehaviorSanitizer,
# warnings as errors, and runs every test headless: SDL's offscreen video driver on Mesa and
# OpenAL Soft's null device. JOBS=n limits the parallel build and test jobs (default: every core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
jobs="${JOBS:-$(nproc)}"
cmake -S "$root" -B "$root/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DENGINE_SANITIZE=ON -DENGINE_WERROR=ON -DENGINE_TESTS=ON -DENGINE_BENCH=OFF
cmake --build "$root/build/asan" -j "$jobs"
source "$root/scripts/test-order.sh"
export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
export ALSOFT_DRIVERS=null
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
cd "$root/build/asan"
ctest --output-on-failure -j "$jobs" --timeout 300
