#!/usr/bin/env bash
# Builds the multi-threaded lightmap baker's tests and the script watchdog's tests with ThreadSanitizer
# and runs them: every bake of the tests runs on several threads, and the watchdog's thread shares each
# running script call, so a data race between them fails the job. Only the engine and these tests are
# built (optimised, so the bakes stay quick). JOBS=n limits the build jobs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
# Line tables are all a race report needs of the debug information (-g1): a third quicker to build.
cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DENGINE_TSAN=ON -DENGINE_WERROR=ON -DENGINE_TESTS=ON -DENGINE_BENCH=OFF
cmake --build "$root/build/tsan" -j "$jobs" --target test_tools_compiler_bake test_core_script_watchdog
source "$root/scripts/test-order.sh"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:${TSAN_OPTIONS:-}"
"$root/build/tsan/tests/tools/compiler/test_tools_compiler_bake"
"$root/build/tsan/tests/core/script/test_core_script_watchdog"
