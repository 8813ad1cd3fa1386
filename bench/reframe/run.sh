#!/usr/bin/env bash
# Reframing speed: a 3840x1920 panorama clip (10 s by default) turned into a 1920x1080 flat video at
# medium quality by `orbivanta reframe`, against FFmpeg on the same clip with the same x264 settings in
# the same run: the v360 filter's flat view of the same field of view (the reference), and a plain
# decode + scale + encode (the floor: no view drawn at all). Ours runs twice: a fixed view (its lookup
# tables built once) and a moving view following a three-keyframe path (tables rebuilt every frame).
# Each round runs all of them back to back and prints frames per second (wall clock), CPU seconds per
# frame (user + system: steadier than the wall clock on a shared machine) and the bit rate each output
# came out at, the ratios against v360 and the load average; the summary gives the median ratios over
# the rounds. Ours uses its default view from the sphere's centre, the same rectilinear projection as
# v360's flat view; x264's work still follows the picture: the bit rates show when one output was
# harder to encode.
# Usage: bench/reframe/run.sh [BUILD_DIR] [SECONDS] [ROUNDS] [--gl] [--grain]
#   --gl also times the OpenGL path (every frame drawn by the renderer off screen and read back).
#   --grain lays fine moving grain over the test pattern, as camera footage has: every view then has
#   detail enough for the encoder to reach its bit rate, so x264 does the same work for both.
# Runs under xvfb-run when there is no display (the tool draws headless through EGL where it can).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
seconds="${2:-10}"
rounds="${3:-3}"
gl=""
grain=""
for flag in "${@:4}"; do
    case "$flag" in
    --gl) gl="--gl" ;;
    --grain) grain="--grain" ;;
    *) echo "unknown option $flag" >&2; exit 2 ;;
    esac
done
cli="$build/orbivanta"
[ -x "$cli" ] || { echo "build $cli first (tools: cmake --build $build --target orbivanta)" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$build" "$seconds" "$rounds" $gl $grain
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/orbi-reframe-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

fps=30
frames=$((seconds * fps))
pattern="testsrc2=size=3840x1920:rate=$fps:duration=$seconds"
[ -n "$grain" ] && pattern="$pattern,noise=alls=8:allf=t"
ffmpeg -v error -f lavfi -i "$pattern" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 96k "$work/pano.mp4"
printf 'time,yaw,pitch,fov\n0,-30,0,90\n%s,60,20,100\n%s,150,-10,80\n' \
    "$(awk -v s="$seconds" 'BEGIN { print s / 2 }')" "$seconds" >"$work/path.csv"

# The medium quality's encoder settings, as the converter applies them.
x264=(-c:v libx264 -b:v 10000k -profile:v main -preset veryfast -refs 2 -bf 1 -pix_fmt yuv420p -c:a copy)
# Horizontal field of view 90 degrees; the vertical one of a 16:9 frame with the same focal length.
vfov=$(awk 'BEGIN { pi = atan2(0, -1); printf "%.4f", 2 * atan2(sin(pi / 4) / cos(pi / 4) * 1080, 1920) * 180 / pi }')

run() { # name command...: "wall-seconds cpu-seconds" of one run
    rm -f "$work/$1.mp4"
    /usr/bin/time -f "%e %U %S" -o "$work/$1.time" "${@:2}" >/dev/null 2>"$work/$1.err" ||
        { cat "$work/$1.err" >&2; exit 1; }
    awk '{ printf "%.3f %.3f", $1, $2 + $3 }' "$work/$1.time"
}
mbits() {
    ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate -of csv=p=0 "$1" |
        awk '{ printf "%.1f", $1 / 1e6 }'
}
frames_of() {
    ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$1"
}

echo "clip: ${seconds} s of 3840x1920 at $fps fps ($frames frames${grain:+, with grain}) -> 1920x1080, x264 medium settings; $rounds rounds"
: >"$work/ratios"
for round in $(seq 1 "$rounds"); do
    load=$(uptime | sed 's/.*load average: //')
    t_cpu=$(run cpu "$cli" reframe "$work/pano.mp4" -o "$work/cpu.mp4" --size 1920x1080 --quality medium \
        --mode inside --fov 90)
    t_path=$(run path "$cli" reframe "$work/pano.mp4" -o "$work/path.mp4" --size 1920x1080 --quality medium \
        --mode inside --path "$work/path.csv")
    t_v360=$(run v360 ffmpeg -v error -i "$work/pano.mp4" \
        -vf "v360=e:flat:h_fov=90:v_fov=$vfov:w=1920:h=1080" "${x264[@]}" "$work/v360.mp4")
    t_plain=$(run plain ffmpeg -v error -i "$work/pano.mp4" -vf scale=1920:1080 "${x264[@]}" "$work/plain.mp4")
    t_gl="0 0"
    if [ "$gl" = "--gl" ]; then
        t_gl=$(run gl "$cli" reframe "$work/pano.mp4" -o "$work/gl.mp4" --size 1920x1080 --quality medium \
            --mode inside --fov 90 --gl)
    fi
    grep -q "drawn on the CPU" "$work/cpu.err" || { echo "reframe did not draw on the CPU" >&2; exit 1; }
    for f in cpu path; do
        got=$(frames_of "$work/$f.mp4")
        [ "$got" = "$frames" ] || { echo "reframe ($f) wrote $got frames, not $frames" >&2; exit 1; }
    done
    echo "round $round (load average before: $load)"
    awk -v n="$frames" -v c="$t_cpu" -v p="$t_path" -v v="$t_v360" -v f="$t_plain" -v g="$t_gl" \
        -v bc="$(mbits "$work/cpu.mp4")" -v bp="$(mbits "$work/path.mp4")" -v bv="$(mbits "$work/v360.mp4")" \
        -v bf="$(mbits "$work/plain.mp4")" -v bg="$([ "$gl" = "--gl" ] && mbits "$work/gl.mp4" || echo 0)" '
    function line(name, t, b, ref) {
        split(t, a, " ")
        printf "  %-42s %6.1f fps %6.1f ms CPU/frame %5.1f Mbit/s", name, n / a[1], 1000 * a[2] / n, b
        if (ref != "") {
            split(ref, r, " ")
            printf "  fps %.2fx v360, CPU %.2fx v360", r[1] / a[1], a[2] / r[2]
        }
        printf "\n"
    }
    BEGIN {
        line("orbivanta reframe, CPU path, fixed view:", c, bc, v)
        line("orbivanta reframe, CPU path, moving view:", p, bp, v)
        if (g != "0 0")
            line("orbivanta reframe, OpenGL path:", g, bg, v)
        line("ffmpeg v360 flat (fov 90):", v, bv, "")
        line("ffmpeg decode+scale+encode:", f, bf, "")
    }'
    awk -v c="$t_cpu" -v p="$t_path" -v v="$t_v360" 'BEGIN {
        split(c, a, " "); split(p, b, " "); split(v, r, " ")
        printf "%.4f %.4f %.4f %.4f\n", r[1] / a[1], r[1] / b[1], a[2] / r[2], b[2] / r[2]
    }' >>"$work/ratios"
done
echo "load average after: $(uptime | sed 's/.*load average: //')"
median() { # column label
    sort -n -k"$1" "$work/ratios" | awk -v k="$1" -v label="$2" '{ a[NR] = $k } END { printf "median %s %.2f\n", label, a[int((NR + 1) / 2)] }'
}
median 1 "reframe/v360 fps, fixed view: "
median 2 "reframe/v360 fps, moving view:"
median 3 "reframe/v360 CPU time, fixed view: "
median 4 "reframe/v360 CPU time, moving view:"
