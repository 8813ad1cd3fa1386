#!/usr/bin/env bash
# Builds and runs the converter benchmark against FFmpeg's v360 filter. Usage: bench/convert/run.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -DORBI_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target convert_bench -j 2
work="$build/bench-convert-work"
mkdir -p "$work"
"$build/convert_bench" "$work"
