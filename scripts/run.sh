#!/usr/bin/env bash
# Installs what is missing, builds Quillcast and starts it.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/install-deps.sh"
cmake -S "$repo" -B "$repo/build" -G Ninja
cmake --build "$repo/build" --target quillcast
exec "$repo/build/src/app/quillcast" "$@"
