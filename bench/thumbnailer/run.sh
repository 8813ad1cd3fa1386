#!/usr/bin/env bash
# Thumbnailer speed: the file manager's preview of a 5760x2880 two-lens camera photo (the sample
# panorama projected by the projector tool), against libjpeg-turbo's `djpeg` decoding the same file
# in the same run (the reference: what merely reading the photo costs). Each round runs both back to
# back at every size asked; the summary gives the best time of each and the ratio thumbnailer / djpeg
# (below 1: the preview costs less than decoding the photo once).
# Usage: bench/thumbnailer/run.sh [BUILD_DIR] [ROUNDS] [SIZE...]   (defaults: build, 5, 256 and 512)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-5}"
sizes=("${@:3}")
[ ${#sizes[@]} -gt 0 ] || sizes=(256 512)
thumb="$build/orbivanta-thumbnailer"
project="$build/orbivanta-project"
for tool in "$thumb" "$project"; do
    [ -x "$tool" ] || { echo "build $tool first (cmake --build $build --target orbivanta-thumbnailer orbivanta-project)" >&2; exit 2; }
done
command -v djpeg >/dev/null || { echo "djpeg is missing (Debian package libjpeg-turbo-progs)" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/orbi-thumb-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

photo="$work/camera.jpg"
"$project" --type 2 --input "$root/resources/samples/sample-panorama.jpg" --width 5760 "$photo" >/dev/null
echo "photo: 5760x2880 two-lens camera photo, $(stat -c %s "$photo") bytes; load: $(cut -d' ' -f1-3 /proc/loadavg)"

# Wall-clock seconds of one run of the command.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }' 
}
best() { printf '%s\n' "$@" | sort -g | head -1; }

djpeg_times=()
declare -A thumb_times
for ((r = 1; r <= rounds; r++)); do
    d=$(seconds djpeg -outfile "$work/full.ppm" "$photo")
    djpeg_times+=("$d")
    line="round $r: djpeg $(printf '%.3f' "$d") s"
    for s in "${sizes[@]}"; do
        t=$(seconds "$thumb" -s "$s" "$photo" "$work/thumb-$s.png")
        thumb_times[$s]="${thumb_times[$s]:-} $t"
        line+=", thumbnailer -s $s $(printf '%.3f' "$t") s"
    done
    echo "$line"
done
ref=$(best "${djpeg_times[@]}")
echo "best: djpeg (full decode of the same file) $(printf '%.3f' "$ref") s"
for s in "${sizes[@]}"; do
    # shellcheck disable=SC2086
    t=$(best ${thumb_times[$s]})
    printf 'best: thumbnailer -s %s %.3f s, ratio thumbnailer/djpeg %.2f\n' "$s" "$t" "$(awk -v a="$t" -v b="$ref" 'BEGIN { print a / b }')"
done
