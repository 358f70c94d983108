#!/usr/bin/env bash
# Builds the game optimised and starts it in its working folder, data/. Extra arguments go to the game
# (for example -optwin for the launcher settings dialog). JOBS=n limits the parallel build jobs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF -DENGINE_BENCH=OFF
cmake --build "$root/build/release" -j "${JOBS:-$(nproc)}" --target game
cd "$root/data"
exec "$root/build/release/game" "$@"
