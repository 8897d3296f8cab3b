#!/usr/bin/env bash
# Installs what is missing, checks the format of every C++ file, builds everything and runs every
# test inside a private desktop session (Xvfb, openbox, a tray, PulseAudio with a null sink and a
# sine microphone); then builds the whole suite once more with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-sanitize/ and runs it again there.
# QUILLCAST_SKIP_SANITIZE=1 leaves out the second pass.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/install-deps.sh"

format=$(command -v clang-format-14 || command -v clang-format)
echo "Checking the format of every C++ file with $format"
git -C "$repo" ls-files -z '*.cpp' '*.h' | (cd "$repo" && xargs -0 "$format" --dry-run --Werror)

jobs=$(nproc)
# Every test runs once: a test that fails is a fault to find, never retried into a pass.
run_suite() {
  "$repo/scripts/test-env.sh" --timeout 3000 \
    ctest --test-dir "$1" --output-on-failure --timeout 600 -j "$jobs"
}

cmake -S "$repo" -B "$repo/build" -G Ninja
cmake --build "$repo/build"
run_suite "$repo/build"

[ "${QUILLCAST_SKIP_SANITIZE:-}" = 1 ] && exit 0
cmake -S "$repo" -B "$repo/build-sanitize" -G Ninja -DQUILLCAST_SANITIZE=ON -DQUILLCAST_BENCH=OFF
cmake --build "$repo/build-sanitize"
# Leaks inside the libraries we call are theirs; ours are not suppressed.
export LSAN_OPTIONS="suppressions=$repo/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_suite "$repo/build-sanitize"
