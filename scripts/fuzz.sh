#!/usr/bin/env bash
# Builds every libFuzzer target with clang and the address and undefined-behaviour
# sanitizers in a build directory of its own, then runs each for a bounded number
# of inputs over a scratch copy of its seed corpus. Exits non-zero on any finding.
#   scripts/fuzz.sh [inputs-per-target]     default 20000
# A target kavorin_<name>_fuzzer is run when tests/fuzz/corpus/<name>/ exists.
# KAVORIN_FUZZ_DIR (default build/fuzz) and KAVORIN_JOBS (default 2) override.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${KAVORIN_FUZZ_DIR:-$here/build/fuzz}"
runs="${1:-20000}"
jobs="${KAVORIN_JOBS:-2}"

pick() { for c in "$@"; do command -v "$c" >/dev/null && { echo "$c"; return; }; done; echo "missing: $*" >&2; exit 1; }
cc="$(pick clang clang-14)"
cxx="$(pick clang++ clang++-14)"

# JUCE and the shared code are instrumented too; only the fuzzer link adds libFuzzer's main.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" "${launcher[@]}" \
    -DKAVORIN_FUZZ=ON -DKAVORIN_BUILD_TESTS=ON -DKAVORIN_BUILD_BENCHMARKS=OFF -DKAVORIN_BUILD_TOOLS=OFF

names=()
for corpus in "$here"/tests/fuzz/corpus/*/; do
    names+=("$(basename "$corpus")")
done
[ "${#names[@]}" -gt 0 ] || { echo "no seed corpora under tests/fuzz/corpus" >&2; exit 1; }

cmake --build "$dir" -j "$jobs" --target $(printf 'kavorin_%s_fuzzer ' "${names[@]}")

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
total=0
for name in "${names[@]}"; do
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    cp "$here/tests/fuzz/corpus/$name/"* "$work/"
    echo "==> fuzzing $name: $runs inputs" >&2
    # Findings (crash-*, leak-*, timeout-*) are written to the build directory.
    "$dir/tests/fuzz/kavorin_${name}_fuzzer" -runs="$runs" -max_len=16384 -timeout=30 \
        -artifact_prefix="$dir/$name-" -print_final_stats=1 "$work"
    rm -rf "$work"
    trap - EXIT
    total=$((total + runs))
done
echo "==> fuzzing passed: $total inputs over ${#names[@]} target(s)" >&2
