#!/usr/bin/env bash
# Reframing speed: a 10 s 3840x1920 panorama clip turned into a 1920x1080 flat video at medium quality
# by `orbivanta reframe`, against FFmpeg on the same clip with the same x264 settings in the same run:
# a plain decode + scale + encode (the floor: no view drawn at all) and the v360 filter's flat view of
# the same field of view. Prints frames per second of each and the ratios.
# Usage: bench/reframe/run.sh [BUILD_DIR] [SECONDS]   (runs under xvfb-run when there is no display)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
seconds="${2:-10}"
cli="$build/orbivanta"
[ -x "$cli" ] || { echo "build $cli first (tools: cmake --build $build --target orbivanta)" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$build" "$seconds"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/orbi-reframe-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

fps=30
frames=$((seconds * fps))
ffmpeg -v error -f lavfi -i "testsrc2=size=3840x1920:rate=$fps:duration=$seconds" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 96k "$work/pano.mp4"

# The medium quality's encoder settings, as the converter applies them.
x264=(-c:v libx264 -b:v 10000k -profile:v main -preset veryfast -refs 2 -bf 1 -pix_fmt yuv420p -c:a copy)
# Horizontal field of view 90 degrees; the vertical one of a 16:9 frame with the same focal length.
vfov=$(awk 'BEGIN { pi = atan2(0, -1); printf "%.4f", 2 * atan2(sin(pi / 4) / cos(pi / 4) * 1080, 1920) * 180 / pi }')

run() { # name command...: wall-clock seconds of one run
    local start end
    start=$(date +%s.%N)
    "${@:2}" >/dev/null 2>"$work/$1.err" || { cat "$work/$1.err" >&2; exit 1; }
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

t_reframe=$(run reframe "$cli" reframe "$work/pano.mp4" -o "$work/reframe.mp4" --size 1920x1080 \
    --quality medium --mode sphere --fov 90)
t_plain=$(run plain ffmpeg -v error -i "$work/pano.mp4" -vf scale=1920:1080 "${x264[@]}" "$work/plain.mp4")
t_v360=$(run v360 ffmpeg -v error -i "$work/pano.mp4" \
    -vf "v360=e:flat:h_fov=90:v_fov=$vfov:w=1920:h=1080" "${x264[@]}" "$work/v360.mp4")

got=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 \
    "$work/reframe.mp4")
echo "clip: ${seconds} s of 3840x1920 at $fps fps ($frames frames) -> 1920x1080, x264 medium settings"
echo "reframe wrote $got frames"
awk -v n="$frames" -v r="$t_reframe" -v p="$t_plain" -v v="$t_v360" 'BEGIN {
    printf "orbivanta reframe (sphere, fov 90): %6.2f s  %6.1f fps\n", r, n / r
    printf "ffmpeg decode+scale+encode:         %6.2f s  %6.1f fps\n", p, n / p
    printf "ffmpeg v360 flat (fov 90):          %6.2f s  %6.1f fps\n", v, n / v
    printf "ratio reframe/plain fps: %.2f   reframe/v360 fps: %.2f\n", p / r, v / r
}'
