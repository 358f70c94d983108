#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UBSan) into build/fuzz and runs each
# one for a bounded time, starting from its seed corpus in fuzz/corpus/<target>/ (plus the game's own
# files where they exist). Fails on any crash, leak, timeout or sanitizer report; the input that
# caused it is left in build/fuzz/artifacts/.
#
#   fuzz/run.sh [seconds per target, default 30] [target...]
#
# CI runs it briefly after the tests; run it longer by hand, e.g. fuzz/run.sh 3600 lua_chunk.
# FUZZ_BUILD_JOBS limits the build's parallel jobs; FUZZ_TIMEOUT the seconds per input (default 5);
# FUZZ_PARALLEL the targets run at once (default 2: on a 2-core CI machine, one per core).
# New inputs found along the way go to build/fuzz/work/<target>/, never into the repository.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
shift || true
build="$root/build/fuzz"
jobs="${FUZZ_BUILD_JOBS:-$(nproc)}"
timeout="${FUZZ_TIMEOUT:-5}" # seconds one input may take; raise it on a heavily loaded machine
parallel="${FUZZ_PARALLEL:-2}"

# Line tables are all a crash's stack needs of the debug information, and much quicker to build.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
    -DENGINE_FUZZ=ON -DENGINE_SANITIZE=ON -DENGINE_WERROR=OFF -DENGINE_TESTS=OFF -DENGINE_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets

"$build/fuzz/fuzz_seeds" "$build/seeds"

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for binary in "$build"/fuzzers/*; do
        targets+=("$(basename "$binary")")
    done
fi

# Seeds written by the game's own content generators and writers (binary files are generated at
# build time and never committed): copied into the work corpus when the build has made them.
extra_seeds() {
    case "$1" in
        text_set) echo "$root"/data/text/en/*.txt ;;
        sound_file) echo "$root"/data/sound/*.wav "$root"/data/music/test_*.ogg ;;
        effect) echo "$root"/data/shaders/*.fx ;;
        font_metrics) echo "$root"/data/engine/e_font.dat ;;
        animation) echo "$root"/data/anim/*.anm ;;
        animation_set) echo "$root"/data/anim/*.anc ;;
        mission_pack) echo "$root"/data/mpacks/*.txt ;;
        gmf) echo "$root"/tests/fixtures/editor/*.gmf ;;
        ged) echo "$root"/data/editor/edlist.ged ;;
        gld) echo "$root"/data/editor/lightdata.gld ;;
        cutscene_script) echo "$root"/data/maps/test/*.csc "$root"/tests/fixtures/cutscene/*.csc ;;
    esac
    echo "$build/seeds/$1"/*
}

export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
mkdir -p "$build/artifacts" "$build/results"

# One target's run: its log in build/fuzz/<target>.log, its summary line in build/fuzz/results/.
run_target() {
    local target="$1"
    local binary="$build/fuzzers/$target"
    local result="$build/results/$target"
    if [ ! -x "$binary" ]; then
        echo "fuzz: no target named $target" >&2
        printf '%-16s %-7s\n' "$target" "MISSING" >"$result"
        return 1
    fi
    local work="$build/work/$target"
    mkdir -p "$work"
    local seeds=()
    if [ -d "$root/fuzz/corpus/$target" ]; then
        seeds+=("$root/fuzz/corpus/$target")
    fi
    for file in $(extra_seeds "$target"); do
        if [ -f "$file" ]; then
            cp "$file" "$work/"
        fi
    done
    # A dictionary the seed writer made for the target (the names its input format spells), if any.
    local dict=()
    if [ -f "$build/seeds/$target.dict" ]; then
        dict+=("-dict=$build/seeds/$target.dict")
    fi
    local log="$build/$target.log"
    echo "fuzz: $target for ${seconds}s"
    local status="ok"
    if ! "$binary" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" ${dict[@]+"${dict[@]}"} "$work" ${seeds[@]+"${seeds[@]}"} >"$log" 2>&1; then
        status="FAILED"
    fi
    local runs rate
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')"
    rate="$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')"
    printf '%-16s %-7s %12s executions %8s/s\n' "$target" "$status" "$runs" "$rate" >"$result"
    [ "$status" = ok ]
}

# Up to $parallel targets at once; each runs single-threaded, so each keeps one core.
rm -f "$build/results/"*
running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    run_target "$target" &
    running=$((running + 1))
done
wait || true

status=0
for target in "${targets[@]}"; do
    if ! grep -q ' ok ' "$build/results/$target" 2>/dev/null; then
        status=1
        echo "fuzz: $target failed; the end of its log:" >&2
        if [ -f "$build/$target.log" ]; then
            tail -n 60 "$build/$target.log" >&2
        fi
    fi
done
cat "${targets[@]/#/$build/results/}" 2>/dev/null || true
exit $status
