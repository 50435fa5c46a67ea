#!/usr/bin/env bash
# Builds the realtime tests with ThreadSanitizer and runs them: blocks on one
# thread while another changes parameters and computes previews.
#   scripts/tsan.sh            build in build/tsan (KAVORIN_TSAN_BUILD_DIR overrides) and run
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${KAVORIN_TSAN_BUILD_DIR:-$here/build/tsan}"
jobs="${KAVORIN_JOBS:-2}"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVORIN_SANITIZER=thread \
    -DKAVORIN_BUILD_BENCHMARKS=OFF -DKAVORIN_BUILD_TOOLS=OFF "${launcher[@]}"
cmake --build "$dir" --target kavorin_realtime_tests -j "$jobs"

# No suppressions: JUCE gives no report on these paths either.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
"$dir/tests/processor/kavorin_realtime_tests" "$@"
