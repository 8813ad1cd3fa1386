#!/usr/bin/env bash
# Playback benchmark: a 10 s 3840x1920 30 fps equirectangular H.264 clip (a turning panorama with
# film grain, marked spherical) played to its end in the player's window (sphere view) and in the
# reference player's 360 view (cvlc, --vout=gl, window 1024 wide), one after the other in the same
# run, RUNS times. For each it prints:
#   swaps      pictures presented, counted the same way for both: the process's buffer swaps
#              (glXSwapBuffers/eglSwapBuffers, counted by the preloaded playback_swap_counter), up to
#              the end of the clip. The reference also swaps while it sets up its outputs, so its
#              count runs a little above its pictures.
#   own        each player's own count. Ours: the engine's frames drawn and swapped (its "playback
#              report" log line). Reference: its "frames displayed" statistic (rc interface).
#   lost       pictures libVLC reported lost (late pictures it dropped) in both players.
#   cpu s      user + system CPU seconds of the process from start to the end of the clip
#              (/proc/PID/stat, read before the process is told to quit).
#   raster s   the part of it spent in the software rasteriser's threads (llvmpipe-N): the drawing of
#              the view itself, apart from decoding, copies and uploads. Once the view is still, ours
#              looks the view's pixels up on the CPU (its own threads, not in this figure) and the
#              rasteriser only draws them as one window-sized quad.
# and the ratios ours/reference of swaps and CPU. Target: presented >= 1.0x, CPU <= 0.8x.
#
# The reference's window is sized with --zoom rather than --width/--height: it re-creates its video
# output while it probes hardware decoders, and each new output resized the window back to the
# clip's 3840x1920, so it drew seven times the pixels of ours.
#
# usage: bench/playback/run.sh [BUILD_DIR] [RUNS]
# Needs: Xvfb, xdotool, ffmpeg, cvlc (vlc-bin); as root, a non-root user "orbibench" is created for
# the reference player, which refuses to run as root. The clip is made once into
# BUILD_DIR/bench-playback/ and reused.
set -euo pipefail

BUILD=$(cd "${1:-build}" && pwd)
RUNS=${2:-3}
PLAYER=$BUILD/orbivanta-player
for tool in "$PLAYER" "$BUILD/playback_mark_spherical" "$BUILD/orbi_samplepano" "$BUILD/playback_swap_counter.so"; do
    [[ -x $tool ]] || { echo "missing $tool (build the project with benchmarks)" >&2; exit 2; }
done
for cmd in Xvfb xdotool ffmpeg cvlc; do
    command -v "$cmd" >/dev/null || { echo "missing $cmd" >&2; exit 2; }
done

WORK=$BUILD/bench-playback
mkdir -p "$WORK"
chmod 755 "$WORK"
CLIP=$WORK/pano3840-10s.mp4
if [[ ! -s $CLIP ]]; then
    echo "making the clip (once) ..."
    "$BUILD/orbi_samplepano" "$WORK/pano.jpg" 3840 >/dev/null
    ffmpeg -nostdin -loglevel error -y -loop 1 -framerate 30 -i "$WORK/pano.jpg" \
        -vf "scroll=horizontal=0.003,noise=alls=6:allf=t,format=yuv420p" -t 10 -r 30 \
        -c:v libx264 -preset veryfast -crf 22 -g 60 \
        -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv "$WORK/clip.part.mp4"
    "$BUILD/playback_mark_spherical" "$WORK/clip.part.mp4"
    mv "$WORK/clip.part.mp4" "$CLIP"
    chmod 644 "$CLIP"
fi

VLC_USER=""
if [[ $(id -u) -eq 0 ]]; then
    VLC_USER=orbibench
    id "$VLC_USER" >/dev/null 2>&1 || useradd -m -s /bin/bash "$VLC_USER"
fi

# A private display of our own (no access control needed by the reference player's user).
DISP=""
for n in $(seq 91 -1 60); do
    if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then DISP=:$n; break; fi
done
[[ -n $DISP ]] || { echo "no free X display number" >&2; exit 2; }
Xvfb "$DISP" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
TMP=$(mktemp -d)
chmod 755 "$TMP"
# A copy the reference player's user can always read.
cp "$BUILD/playback_swap_counter.so" "$TMP/"
chmod 755 "$TMP/playback_swap_counter.so"
COUNTER=$TMP/playback_swap_counter.so
OURS_PID="" VLC_PID="" VLC_JOB=""
cleanup() {
    for p in $OURS_PID $VLC_PID $VLC_JOB; do kill "$p" 2>/dev/null || true; done
    kill "$XVFB" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$TMP"
}
trap cleanup EXIT
export DISPLAY=$DISP
sleep 2

swap_file() { # an empty count file any user may write
    local f=$TMP/swaps-$1
    rm -f "$f"
    : >"$f"
    chmod 666 "$f"
    echo "$f"
}
swaps_in() {
    local n
    n=$(tr -dc '0-9' <"$1")
    echo "${n:-0}"
}

first_descendant_named() { # NAME PID: the first process called NAME below PID (breadth first)
    local queue=("$2") p c
    while ((${#queue[@]})); do
        p=${queue[0]}
        queue=("${queue[@]:1}")
        for c in $(pgrep -P "$p" 2>/dev/null); do
            [[ $(cat "/proc/$c/comm" 2>/dev/null) == "$1" ]] && { echo "$c"; return; }
            queue+=("$c")
        done
    done
}

cpu_seconds() { # user + system seconds of a live process
    awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$1/stat"
}

raster_seconds() { # user + system seconds of a live process's software-rasteriser threads (llvmpipe-N)
    local t sum=0
    for t in /proc/"$1"/task/*; do
        [[ $(cat "$t/comm" 2>/dev/null) == llvmpipe-* ]] || continue
        sum=$(awk -v s="$sum" -v hz="$(getconf CLK_TCK)" '{ print s + ($14 + $15) / hz }' "$t/stat")
    done
    printf "%.2f" "$sum"
}

# Ours: the real player window, switched to the sphere view through its toolbar and zoomed in with
# the wheel as a user would.
run_ours() {
    local log=$TMP/ours.log swaps
    swaps=$(swap_file ours)
    ORBI_LOG=engine QT_XCB_GL_INTEGRATION=xcb_glx LD_PRELOAD=$COUNTER ORBI_SWAP_COUNT_FILE=$swaps \
        "$PLAYER" "$CLIP" >/dev/null 2>"$log" &
    local pid=$! t=0
    OURS_PID=$pid
    sleep 2
    xdotool mousemove 500 300 sleep 0.2 mousemove 500 45 sleep 0.3 mousemove 501 46 sleep 0.6
    xdotool mousemove 878 44 click 1 sleep 0.3 mousemove 500 300 # toolbar: sphere
    # Zoomed in (wheel) until the view fills the window as the reference's does: the sphere view
    # opens on the whole ball, a disc of about half the window's pixels.
    for _ in $(seq 1 20); do
        xdotool click 4
        sleep 0.05
    done
    while ! grep -q "playback report: [0-9]* frames presented" "$log"; do
        sleep 0.25
        t=$((t + 1))
        if ((t > 400)) || ! kill -0 "$pid" 2>/dev/null; then echo "ours: no report" >&2; kill "$pid" 2>/dev/null; return 1; fi
    done
    OURS_CPU=$(cpu_seconds "$pid")
    OURS_RASTER=$(raster_seconds "$pid")
    OURS_SWAPS=$(swaps_in "$swaps")
    kill "$pid"
    for _ in $(seq 1 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
    kill -9 "$pid" 2>/dev/null || true # a player that does not end on SIGTERM
    wait "$pid" 2>/dev/null || true
    OURS_PID=""
    local line
    line=$(grep -o "playback report: .*" "$log" | tail -1)
    OURS_PRESENTED=$(sed -E 's/.*report: ([0-9]+) frames.*/\1/' <<<"$line")
    OURS_LOST=$(sed -E 's/.*lost (-?[0-9]+).*/\1/' <<<"$line")
    OURS_DRAW=$(sed -nE 's/.*drawing took ([0-9.]+) ms.*/\1/p' <<<"$line")
}

# Reference: cvlc's OpenGL output in its 360 view, paused on the last picture so its statistics
# can be read through the rc interface.
run_vlc() {
    local fifo=$TMP/rc out=$TMP/vlc.out t=0 swaps
    VLC_SWAPS=0
    swaps=$(swap_file reference)
    rm -f "$fifo"
    mkfifo "$fifo"
    chmod 666 "$fifo"
    local cmd="DISPLAY=$DISP LD_PRELOAD=$COUNTER ORBI_SWAP_COUNT_FILE=$swaps cvlc -I rc --rc-fake-tty --play-and-pause --no-audio --vout=gl --zoom=$VLC_ZOOM --no-video-title-show '$CLIP' <'$fifo'"
    if [[ -n $VLC_USER ]]; then
        su "$VLC_USER" -c "$cmd" >"$out" 2>/dev/null &
    else
        sh -c "$cmd" >"$out" 2>/dev/null &
    fi
    local job=$!
    VLC_JOB=$job
    exec 3>"$fifo"
    local pid=""
    while [[ -z $pid ]]; do
        sleep 0.1
        pid=$(first_descendant_named vlc "$job")
        if [[ -z $pid ]] && ! kill -0 "$job" 2>/dev/null; then echo "vlc: did not start" >&2; break; fi
    done
    VLC_PID=$pid
    sleep 2
    while [[ -n $pid ]]; do
        echo status >&3
        sleep 0.25
        # Read at once: while paused the reference keeps redrawing its view.
        grep -q "state paused" "$out" && { VLC_SWAPS=$(swaps_in "$swaps"); break; }
        t=$((t + 1))
        if ((t > 400)); then echo "vlc: did not reach the end" >&2; VLC_SWAPS=$(swaps_in "$swaps"); break; fi
    done
    echo stats >&3
    sleep 0.5
    VLC_CPU=$( [[ -n $pid ]] && cpu_seconds "$pid" || echo 0)
    VLC_RASTER=$( [[ -n $pid ]] && raster_seconds "$pid" || echo 0)
    echo quit >&3
    exec 3>&-
    for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
    wait "$job" 2>/dev/null || true
    VLC_PID="" VLC_JOB=""
    VLC_PRESENTED=$(tr -d '\r' <"$out" | grep "frames displayed" | tail -1 | grep -o "[0-9]*$" || true)
    VLC_LOST=$(tr -d '\r' <"$out" | grep "frames lost" | tail -1 | grep -o "[0-9]*$" || true)
}

# The reference's window: 1024 pixels wide, whatever size it is given by each new video output.
VLC_ZOOM=$(awk 'BEGIN { printf "%.6f", 1024 / 3840 }')

echo "clip: $(basename "$CLIP"), 300 pictures; machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "swaps: buffer swaps of the process (same counter for both); own: ours = engine's frames presented,"
echo "reference = its \"frames displayed\" statistic; lost: libVLC's lost pictures; cpu s: user + system,"
echo "raster s: of that, the software rasteriser's threads"
printf "%-4s %-10s %6s %6s %6s %7s %9s\n" run player swaps own lost "cpu s" "raster s"
sum_p=0 sum_c=0 n=0
for r in $(seq 1 "$RUNS"); do
    run_ours
    run_vlc
    printf "%-4s %-10s %6s %6s %6s %7s %9s\n" "$r" ours "$OURS_SWAPS" "$OURS_PRESENTED" "$OURS_LOST" "$OURS_CPU" \
        "$OURS_RASTER"
    printf "%-4s %-10s %6s %6s %6s %7s %9s\n" "$r" reference "$VLC_SWAPS" "$VLC_PRESENTED" "$VLC_LOST" "$VLC_CPU" \
        "$VLC_RASTER"
    ratio_p=$(awk -v a="$OURS_SWAPS" -v b="$VLC_SWAPS" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    ratio_o=$(awk -v a="$OURS_PRESENTED" -v b="$VLC_PRESENTED" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    ratio_c=$(awk -v a="$OURS_CPU" -v b="$VLC_CPU" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    echo "     ours: drawing took ${OURS_DRAW:-?} ms a frame (mean, output thread, wall)"
    echo "     ratios ours/reference: presented (swaps) ${ratio_p}x, (own counts) ${ratio_o}x, cpu ${ratio_c}x  (load $(cut -d' ' -f1 /proc/loadavg))"
    sum_p=$(awk -v s="$sum_p" -v x="$ratio_p" 'BEGIN { print s + x }')
    sum_c=$(awk -v s="$sum_c" -v x="$ratio_c" 'BEGIN { print s + x }')
    n=$((n + 1))
done
awk -v p="$sum_p" -v c="$sum_c" -v n="$n" 'BEGIN {
    printf "mean of %d runs: presented %.2fx (target >= 1.0), cpu %.2fx (target <= 0.8)\n", n, p / n, c / n }'
