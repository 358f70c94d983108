#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UBSan) into build/fuzz and runs each
# one for a bounded time, starting from its seed corpus in fuzz/corpus/<target>/ (plus the game's own
# files where they exist). Fails on any crash, leak, timeout or sanitizer report; the input that
# caused it is left in build/fuzz/artifacts/.
#
#   fuzz/run.sh [seconds per target, default 30] [target...]
#
# CI runs it briefly after the tests; run it longer by hand, e.g. fuzz/run.sh 3600 lua_chunk.
# FUZZ_BUILD_JOBS limits the build's parallel jobs; FUZZ_TIMEOUT the seconds per input (default 5).
# New inputs found along the way go to build/fuzz/work/<target>/, never into the repository.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
shift || true
build="$root/build/fuzz"
jobs="${FUZZ_BUILD_JOBS:-$(nproc)}"
timeout="${FUZZ_TIMEOUT:-5}" # seconds one input may take; raise it on a heavily loaded machine

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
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
mkdir -p "$build/artifacts"
status=0
summary=""
for target in "${targets[@]}"; do
    binary="$build/fuzzers/$target"
    if [ ! -x "$binary" ]; then
        echo "fuzz: no target named $target" >&2
        status=1
        continue
    fi
    work="$build/work/$target"
    mkdir -p "$work"
    seeds=()
    if [ -d "$root/fuzz/corpus/$target" ]; then
        seeds+=("$root/fuzz/corpus/$target")
    fi
    for file in $(extra_seeds "$target"); do
        if [ -f "$file" ]; then
            cp "$file" "$work/"
        fi
    done
    log="$build/$target.log"
    echo "fuzz: $target for ${seconds}s"
    if "$binary" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" "$work" ${seeds[@]+"${seeds[@]}"} >"$log" 2>&1; then
        result="ok"
    else
        result="FAILED"
        status=1
        tail -n 60 "$log"
    fi
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')"
    summary+="$(printf '%-12s %-7s %12s executions\n' "$target" "$result" "$runs")"$'\n'
done
printf '%s' "$summary"
exit $status
