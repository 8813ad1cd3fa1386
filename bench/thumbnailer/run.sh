#!/usr/bin/env bash
# Thumbnailer speed: the file manager's preview of a 5760x2880 two-lens camera photo, against
# libjpeg-turbo's `djpeg` decoding the same file in the same run (the reference: what merely reading the
# photo once costs). Two photos: the sample panorama projected by the projector tool (smooth, about
# 1 MB), and the same with grain laid over it and re-encoded at high quality (about 10 MB, as a camera's
# sensor noise makes it), its calibration record added by the record writer. Each round runs djpeg and
# the thumbnailer at every size asked back to back; the summary gives the best wall-clock and CPU
# (user + system) time of each and the ratios thumbnailer / djpeg (below 1: the preview costs less than
# decoding the photo once). CPU time is the steadier figure on a shared machine.
# Usage: bench/thumbnailer/run.sh [BUILD_DIR] [ROUNDS] [SIZE...]   (defaults: build, 5, 256 and 512)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-5}"
sizes=("${@:3}")
[ ${#sizes[@]} -gt 0 ] || sizes=(256 512)
thumb="$build/orbivanta-thumbnailer"
project="$build/orbivanta-project"
recordwriter="$build/orbi-recordwriter"
for tool in "$thumb" "$project" "$recordwriter"; do
    [ -x "$tool" ] || {
        echo "build $tool first (cmake --build $build --target orbivanta-thumbnailer orbivanta-project orbi-recordwriter)" >&2
        exit 2
    }
done
command -v djpeg >/dev/null || { echo "djpeg is missing (Debian package libjpeg-turbo-progs)" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/orbi-thumb-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$project" --type 2 --input "$root/resources/samples/sample-panorama.jpg" --width 5760 "$work/smooth.jpg" >/dev/null
ffmpeg -loglevel fatal -i "$work/smooth.jpg" -vf noise=alls=25:allf=t -q:v 2 "$work/grain-plain.jpg"
"$recordwriter" double "$work/grain-plain.jpg" "$work/grainy.jpg" >/dev/null

# "wall cpu" seconds of one run of the command (bash's own timing of the child).
measure() {
    local TIMEFORMAT='%R %U %S' line
    line=$({ time "$@" >/dev/null 2>&1; } 2>&1)
    tail -1 <<<"$line" | awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }'
}
best_of() { sort -g | head -1; }

for photo in smooth grainy; do
    file="$work/$photo.jpg"
    echo "photo $photo: 5760x2880 two-lens camera photo, $(stat -c %s "$file") bytes; load $(cut -d' ' -f1-3 /proc/loadavg)"
    declare -A wall=() cpu=()
    for ((r = 1; r <= rounds; r++)); do
        read -r w c < <(measure djpeg -outfile "$work/full.ppm" "$file")
        wall[djpeg]+="$w "
        cpu[djpeg]+="$c "
        line="  round $r: djpeg ${w} s (cpu ${c})"
        for s in "${sizes[@]}"; do
            rm -f "$work/thumb.png"
            read -r w c < <(measure "$thumb" -s "$s" "$file" "$work/thumb.png")
            [ -s "$work/thumb.png" ] || { echo "the thumbnailer wrote nothing for $file" >&2; exit 1; }
            wall[$s]+="$w "
            cpu[$s]+="$c "
            line+=", -s $s ${w} s (cpu ${c})"
        done
        echo "$line"
    done
    rw=$(tr ' ' '\n' <<<"${wall[djpeg]}" | grep . | best_of)
    rc=$(tr ' ' '\n' <<<"${cpu[djpeg]}" | grep . | best_of)
    echo "  best: djpeg (full decode of the same file) ${rw} s, cpu ${rc} s"
    for s in "${sizes[@]}"; do
        tw=$(tr ' ' '\n' <<<"${wall[$s]}" | grep . | best_of)
        tc=$(tr ' ' '\n' <<<"${cpu[$s]}" | grep . | best_of)
        awk -v s="$s" -v tw="$tw" -v tc="$tc" -v rw="$rw" -v rc="$rc" 'BEGIN {
            printf "  best: thumbnailer -s %s %s s, cpu %s s; ratio thumbnailer/djpeg wall %.2f, cpu %.2f\n",
                   s, tw, tc, tw / rw, tc / rc }'
    done
    unset wall cpu
done
