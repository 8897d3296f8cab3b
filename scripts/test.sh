#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test inside a private
# desktop session (Xvfb, openbox, a tray, PulseAudio with a null sink and a sine microphone).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/install-deps.sh"
cmake -S "$repo" -B "$repo/build" -G Ninja
cmake --build "$repo/build"
jobs=$(nproc)
exec "$repo/scripts/test-env.sh" --timeout 3000 \
  ctest --test-dir "$repo/build" --output-on-failure --timeout 300 -j "$jobs"
