#!/bin/bash
# End-to-end check of `orbivanta render` on generated media: a panorama photo, a non-panorama photo
# and a video frame; an existing output is never overwritten; bad arguments are refused.
set -u
CLI="$1"
PROJECTOR="${2:-}"  # optional: makes camera photos carrying a calibration record
WORK=$(mktemp -d "${TMPDIR:-/tmp}/orbi-render-cli.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

ffmpeg -loglevel error -f lavfi -i testsrc2=size=512x256 -frames:v 1 "$WORK/pano.png" || fail "ffmpeg pano"
ffmpeg -loglevel error -f lavfi -i testsrc2=size=320x180 -frames:v 1 "$WORK/flat.jpg" || fail "ffmpeg flat"
ffmpeg -loglevel error -f lavfi -i "testsrc2=size=320x160:rate=10" -t 2 -pix_fmt yuv420p "$WORK/clip.mp4" \
    || fail "ffmpeg clip"

"$CLI" render "$WORK/pano.png" --mode 0 --yaw 30 --pitch 10 --size 200x120 -o "$WORK/a.png" >/dev/null \
    || fail "panorama render"
"$CLI" render "$WORK/clip.mp4" --time 1.2 --mode 1 --size 160x160 -o "$WORK/b.jpg" >/dev/null \
    || fail "video render"
"$CLI" render "$WORK/flat.jpg" --size 160x90 -o "$WORK/c.png" >/dev/null || fail "flat render"
for f in a.png b.jpg c.png; do
    [ -s "$WORK/$f" ] || fail "$f missing"
done

# Camera photos: lens tables from the calibration record, stitched live by the meshes.
if [ -n "$PROJECTOR" ]; then
    "$PROJECTOR" --type 2 --pattern --phase 0 "$WORK/cam2.jpg" >/dev/null || fail "projector type 2"
    "$PROJECTOR" --type 1 --pattern --phase 0 "$WORK/cam1.jpg" >/dev/null || fail "projector type 1"
    for m in 0 1 2; do
        "$CLI" render "$WORK/cam2.jpg" --mode $m --size 160x120 -o "$WORK/cam2_$m.png" >/dev/null \
            || fail "double-fisheye mode $m"
    done
    for m in 3 4 5; do
        "$CLI" render "$WORK/cam1.jpg" --mode $m --direction --size 160x120 -o "$WORK/cam1_$m.png" >/dev/null \
            || fail "single-fisheye mode $m"
    done
    "$CLI" render "$WORK/cam1.jpg" --mode 0 --size 160x120 -o "$WORK/cam1_0.png" 2>/dev/null \
        && fail "sphere mode on a single-fisheye camera"
fi

# Never overwrite: the second run is refused and the file keeps its content.
before=$(md5sum < "$WORK/a.png")
"$CLI" render "$WORK/pano.png" --size 200x120 -o "$WORK/a.png" >/dev/null 2>"$WORK/err"
[ $? -eq 2 ] || fail "existing output not refused"
grep -q "already exists" "$WORK/err" || fail "no clear message for an existing output"
[ "$before" = "$(md5sum < "$WORK/a.png")" ] || fail "existing output changed"

# Modes not offered for the source, bad sizes and unknown inputs are refused; nothing is left behind.
"$CLI" render "$WORK/flat.jpg" --mode 0 --size 160x90 -o "$WORK/d.png" 2>/dev/null && fail "mode 0 on non-panorama"
"$CLI" render "$WORK/pano.png" --mode 3 --size 160x90 -o "$WORK/d.png" 2>/dev/null && fail "mode 3 on panorama"
"$CLI" render "$WORK/pano.png" --size 0x90 -o "$WORK/d.png" 2>/dev/null && fail "size 0"
"$CLI" render "$WORK/pano.png" --time 2 --size 160x90 -o "$WORK/d.png" 2>/dev/null && fail "--time on a photo"
echo "not media" > "$WORK/junk.bin"
"$CLI" render "$WORK/junk.bin" --size 160x90 -o "$WORK/d.png" 2>/dev/null && fail "junk input"
[ -e "$WORK/d.png" ] && fail "a refused run left an output"
leftovers=$(find "$WORK" -name '.orbivanta-render-*' | wc -l)
[ "$leftovers" -eq 0 ] || fail "temporary files left behind"
# Modes by name; a time past the end of the video is refused, not silently clamped.
"$CLI" render "$WORK/pano.png" --mode planet --size 160x90 -o "$WORK/named.png" >/dev/null || fail "--mode planet"
"$CLI" render "$WORK/pano.png" --mode Sphere --size 160x90 -o "$WORK/named2.png" >/dev/null || fail "--mode Sphere"
"$CLI" render "$WORK/clip.mp4" --time 5 --size 160x90 -o "$WORK/late.png" 2>"$WORK/err"
[ $? -eq 2 ] || fail "--time past the end not refused"
grep -q "past the end" "$WORK/err" || fail "no clear message for --time past the end"
# A local name shaped like an address names that file and makes no network request.
mkdir -p "$WORK/http:/127.0.0.1:9"
cp "$WORK/clip.mp4" "$WORK/http:/127.0.0.1:9/clip.mp4"
(cd "$WORK" && "$CLI" render "http://127.0.0.1:9/clip.mp4" --size 160x90 -o "$WORK/local.png" >/dev/null) \
    || fail "local file named like an address"
[ -e "$WORK/late.png" ] && fail "a refused run left an output"

# Numbers that do not fit are refused, not wrapped or turned into NaN.
for bad in "--size 4294967312x16" "--size 16x4294967312" "--size 8194x16" "--size 8192x8192" "--size 160x90junk" \
           "--size -160x90" "--yaw 1e308" "--yaw -1e308" "--pitch 1e308" "--yaw nan" "--fov inf"; do
    # shellcheck disable=SC2086
    "$CLI" render "$WORK/pano.png" $bad -o "$WORK/bad.png" 2>/dev/null
    [ $? -eq 2 ] || fail "$bad not refused"
    [ -e "$WORK/bad.png" ] && fail "$bad left an output"
done
# A field of view beyond the mode's limits is drawn at the limit, and said so; inside is named.
"$CLI" render "$WORK/pano.png" --mode inside --fov 170 --size 160x90 -o "$WORK/wide.png" >"$WORK/out" 2>"$WORK/err" \
    || fail "--fov 170"
grep -q "fov 170 is outside the sphere mode's field of view" "$WORK/err" || fail "--fov clamped silently: $(cat "$WORK/err")"
grep -q "mode inside" "$WORK/out" || fail "inside reported as: $(cat "$WORK/out")"

# A disk that fills up while the picture is written (here: a file size limit, which fails the write
# the same way): no result, no cut-off file, no hidden file, and a failure status. The limit falls on
# the last 16 KiB block the encoder buffers, so that it is the final flush that fails.
for ext in png jpg; do
    "$CLI" render "$WORK/pano.png" --size 1024x512 -o "$WORK/ref.$ext" >/dev/null 2>&1 || fail "ref.$ext"
    size=$(stat -c %s "$WORK/ref.$ext")
    limit=$(( (size - 1) / 16384 * 16 ))
    [ "$limit" -gt 0 ] || limit=1
    (trap '' XFSZ; ulimit -f $limit; "$CLI" render "$WORK/pano.png" --size 1024x512 -o "$WORK/full.$ext" >"$WORK/out" 2>"$WORK/err")
    status=$?
    [ $status -ne 0 ] || fail "a write that failed was reported as success (.$ext): $(cat "$WORK/out")"
    [ -e "$WORK/full.$ext" ] && fail "a failed write left full.$ext"
done
leftovers=$(find "$WORK" -name '.orbivanta-render-*' | wc -l)
[ "$leftovers" -eq 0 ] || fail "temporary files left behind by failed writes"

# Ctrl-C or a closed terminal while drawing leaves no hidden file (stopped as soon as it appears).
for sig in INT HUP; do
    "$CLI" render "$WORK/pano.png" --size 8192x4096 -o "$WORK/stopped.png" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 400); do
        [ -n "$(find "$WORK" -maxdepth 1 -name '.orbivanta-render-*' -print -quit)" ] && break
        sleep 0.01
    done
    kill -s $sig $pid 2>/dev/null
    wait $pid
    leftovers=$(find "$WORK" -maxdepth 1 -name '.orbivanta-render-*' | wc -l)
    [ "$leftovers" -eq 0 ] || fail "SIG$sig left a temporary file"
    rm -f "$WORK/stopped.png"
done
echo "render command: ok"
