#!/usr/bin/env bash
# The installed program, as a user gets it: `cmake --install` into a fresh prefix (moved elsewhere
# afterwards, so nothing can lean on the build tree), or the Debian package CPack makes.
#   install_check.sh tree    BUILD SOURCE PROJECTOR  installed files, desktop entry and AppStream data
#                                                    valid, man pages readable, the installed tool and
#                                                    thumbnailer (through its entry's Exec line) on a
#                                                    camera photo
#   install_check.sh player  BUILD SOURCE PROJECTOR  the player started through its menu entry's Exec
#                                                    line on the installed sample, in an X server of its
#                                                    own: its window's class and the panorama on screen
#   install_check.sh package BUILD SOURCE PROJECTOR  the .deb: its dependencies, its contents, and its
#                                                    programs run from where it was unpacked
# The programs must be built first (the package step also builds whatever else is out of date).
set -euo pipefail

# grep -q on the end of a pipe: it reads the whole input first, because grep -q stops at the first
# match and the writer then dies of SIGPIPE, which pipefail reports as a failure of the pipe.
matches() {
    local text
    text=$(cat)
    grep -q "$@" <<<"$text"
}
mode="$1"
build="$(cd "$2" && pwd)"
source_dir="$(cd "$3" && pwd)"
projector="$4"

if [ "$mode" = player ] && [ -z "${ORBI_INSTALL_CHECK_OWN_X:-}" ]; then
    # An X server of its own: other tests' windows must not cover the one that is looked at.
    command -v xvfb-run >/dev/null || { echo "FAIL: xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }
    ORBI_INSTALL_CHECK_OWN_X=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orbi-install-check.XXXXXX")
player_pid=""
cleanup() {
    if [ -n "$player_pid" ]; then kill "$player_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
need() {
    command -v "$1" >/dev/null || fail "$1 is missing (Debian package $2, see scripts/packages.txt)"
}

# Installs into $work/staging and moves the tree to $work/moved/prefix: prints the final prefix.
install_moved() {
    cmake --install "$build" --prefix "$work/staging" >"$work/install.log" 2>&1 || {
        cat "$work/install.log" >&2
        fail "cmake --install failed (are the programs built?)"
    }
    mkdir -p "$work/moved"
    mv "$work/staging" "$work/moved/prefix"
    echo "$work/moved/prefix"
}

# Runs an installed program the way a desktop would: from outside the source and build trees, with no
# library path of ours and a home of its own.
run_installed() {
    local prefix="$1"
    shift
    (cd "$work" && exec env -u LD_LIBRARY_PATH PATH="$prefix/bin:/usr/bin:/bin" HOME="$work/home" \
        XDG_DATA_HOME="$work/home/.local/share" XDG_DATA_DIRS="$prefix/share:/usr/share" "$@")
}

# The words of a desktop file's Exec= line (from `file` in group [group]) with %F/%f/%i replaced by
# $3, %o by $4, %s by $5, and other field codes dropped, one per line.
exec_words() {
    local line
    line=$(sed -n "/^\[$2\]/,/^\[/{s/^Exec=//p}" "$1")
    [ -n "$line" ] || fail "no Exec line in $1"
    for w in $line; do
        case "$w" in
        %F | %f | %i | %U | %u) echo "$3" ;;
        %o) echo "$4" ;;
        %s) echo "$5" ;;
        %*) ;;
        *) echo "$w" ;;
        esac
    done
}

check_tree() {
    need desktop-file-validate desktop-file-utils
    need appstreamcli appstream
    need man man-db
    local prefix
    prefix=$(install_moved)
    local expected=(
        bin/orbivanta-player bin/orbivanta bin/orbivanta-thumbnailer
        share/orbivanta/samples/sample-panorama.jpg
        share/applications/orbivanta-player.desktop
        share/metainfo/org.orbivanta.Player.metainfo.xml
        share/thumbnailers/orbivanta.thumbnailer
        share/man/man1/orbivanta-player.1 share/man/man1/orbivanta.1 share/man/man1/orbivanta-thumbnailer.1
    )
    for s in 16 22 24 32 48 64 128 256 512; do
        expected+=("share/icons/hicolor/${s}x${s}/apps/orbivanta-player.png")
    done
    for f in "${expected[@]}"; do
        [ -f "$prefix/$f" ] || fail "not installed: $f"
    done
    local lib
    lib=$(find "$prefix" -name libconvert.so -path '*/orbivanta/*')
    [ -n "$lib" ] || fail "libconvert.so is not installed under lib*/orbivanta/"

    desktop-file-validate "$prefix/share/applications/orbivanta-player.desktop" || fail "desktop entry invalid"
    # The thumbnailer entry is not a desktop entry (desktop-file-validate refuses its group): its fields
    # are checked here, its Exec line by running it below.
    local thumbnailer="$prefix/share/thumbnailers/orbivanta.thumbnailer"
    head -1 "$thumbnailer" | matches -x '\[Thumbnailer Entry\]' || fail "thumbnailer entry group"
    grep -qx 'TryExec=orbivanta-thumbnailer' "$thumbnailer" || fail "thumbnailer entry TryExec"
    grep -q '^MimeType=.*image/jpeg;.*' "$thumbnailer" && grep -q '^MimeType=.*video/mp4;' "$thumbnailer" ||
        fail "thumbnailer entry MIME types"
    appstreamcli validate --no-net "$prefix/share/metainfo/org.orbivanta.Player.metainfo.xml" ||
        fail "AppStream metadata invalid"
    local entry="$prefix/share/applications/orbivanta-player.desktop"
    grep -qx 'GenericName=360° Panorama Player' "$entry" || fail "generic name"
    grep -qx 'Categories=AudioVideo;Video;Player;Graphics;Viewer;' "$entry" || fail "categories"
    for t in video/mp4 video/quicktime video/x-matroska video/webm image/jpeg image/png; do
        grep -q "^MimeType=.*$t;" "$entry" || fail "the entry does not open $t"
    done
    for page in "$prefix"/share/man/man1/*.1; do
        MANWIDTH=80 man -l "$page" 2>&1 >/dev/null | grep . && fail "man page $page has warnings"
    done

    # Every program finds its library in the moved prefix, not in the build tree.
    for program in orbivanta orbivanta-player; do
        ldd "$prefix/bin/$program" | matches "not found" && fail "$program misses a library"
    done
    ldd "$prefix/bin/orbivanta" | matches "=> $prefix/.*libconvert.so" || fail "orbivanta does not load its own libconvert.so"

    "$projector" --type 2 --input "$source_dir/resources/samples/sample-panorama.jpg" "$work/camera.jpg" >/dev/null
    local probe
    probe=$(run_installed "$prefix" orbivanta probe "$work/camera.jpg") || fail "orbivanta probe failed"
    grep -q "camera type: 2" <<<"$probe" || fail "probe did not see the camera: $probe"
    grep -q "result: accepted" <<<"$probe" || fail "probe refused the camera photo: $probe"
    # Both programs explain themselves from a terminal, even one without a display.
    run_installed "$prefix" env -u DISPLAY -u WAYLAND_DISPLAY orbivanta-player --help | matches "usage: orbivanta-player" ||
        fail "orbivanta-player --help"
    run_installed "$prefix" orbivanta --help 2>&1 | matches "usage: orbivanta" || fail "orbivanta --help"

    mapfile -t words < <(exec_words "$prefix/share/thumbnailers/orbivanta.thumbnailer" "Thumbnailer Entry" \
        "$work/camera.jpg" "$work/thumb.png" 128)
    run_installed "$prefix" "${words[@]}" || fail "the thumbnailer's Exec line failed: ${words[*]}"
    [ "$(head -c 4 "$work/thumb.png" | tail -c 3)" = "PNG" ] || fail "the thumbnailer wrote no PNG"
    echo "installed tree, entries and programs: ok"
}

# Share of the picture area's pixels (window grab, caption and bottom bar cut off) that show sky.
sky_share() {
    local id="$1" geometry x y w h
    geometry=$(xwininfo -id "$id")
    x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
    y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")
    w=$(awk '/Width:/ {print $2}' <<<"$geometry")
    h=$(awk '/Height:/ {print $2}' <<<"$geometry")
    ffmpeg -loglevel error -f x11grab -video_size "${w}x${h}" -i "$DISPLAY+$x,$y" -frames:v 1 \
        -vf "crop=iw:ih-110:0:30,scale=32:16" -f rawvideo -pix_fmt rgb24 - 2>/dev/null |
        od -An -tu1 -v | tr -s ' ' '\n' | grep . |
        awk '{ v[n++ % 3] = $1; if (n % 3 == 0) { total++; if (v[2] > 120 && v[2] > v[0] + 40) sky++ } }
             END { if (total == 0) print 0; else print int(100 * sky / total) }'
}

check_player() {
    need xwininfo x11-utils
    need xprop x11-utils
    local prefix
    prefix=$(install_moved)
    local entry="$prefix/share/applications/orbivanta-player.desktop"
    local sample="$prefix/share/orbivanta/samples/sample-panorama.jpg"
    mapfile -t words < <(exec_words "$entry" "Desktop Entry" "$sample")
    mkdir -p "$work/home"
    # Started straight from this shell (no function around it), so that $! is the player itself.
    (cd "$work" && exec env -u LD_LIBRARY_PATH PATH="$prefix/bin:/usr/bin:/bin" HOME="$work/home" \
        XDG_DATA_HOME="$work/home/.local/share" XDG_DATA_DIRS="$prefix/share:/usr/share" "${words[@]}") \
        >"$work/player.log" 2>&1 &
    player_pid=$!

    local wm_class
    wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
    local window="" deadline=$((SECONDS + 60))
    while [ -z "$window" ] && [ $SECONDS -lt $deadline ]; do
        kill -0 "$player_pid" 2>/dev/null || { cat "$work/player.log" >&2; fail "the player ended"; }
        for id in $(xwininfo -root -tree | awk '/"orbivanta-player" "Orbivanta Player"/ {print $1}'); do
            if xprop -id "$id" _NET_WM_PID | matches "= $player_pid\$"; then
                window="$id"
                break
            fi
        done
        [ -n "$window" ] || sleep 0.5
    done
    [ -n "$window" ] || fail "no window with the class (\"orbivanta-player\", \"Orbivanta Player\") appeared"
    xprop -id "$window" WM_CLASS | matches "\"$wm_class\"" || fail "StartupWMClass $wm_class is not the window's class"

    local share=0
    deadline=$((SECONDS + 60))
    while [ $SECONDS -lt $deadline ]; do
        share=$(sky_share "$window")
        [ "$share" -ge 25 ] && break
        sleep 1
    done
    [ "$share" -ge 25 ] || fail "the sample panorama is not on screen (sky in $share% of the picture)"
    echo "player from the menu entry: window class ok, sample shown (sky in $share% of the picture)"
}

check_package() {
    need cpack cmake
    need dpkg-deb dpkg
    (cd "$work" && cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) || {
        tail -20 "$work/cpack.log" >&2
        fail "cpack failed"
    }
    local deb
    deb=$(ls "$work"/package/orbivanta-player_*.deb)
    local info
    info=$(dpkg-deb --info "$deb")
    echo "$info" | grep '^ Depends:'
    for dep in libvlc5 vlc-plugin-base vlc-plugin-video-output libmediainfo0v5 fonts-noto-cjk libqt6widgets6 \
        libavcodec libjpeg62-turbo; do
        grep -q "^ Depends:.*$dep" <<<"$info" || fail "the package does not depend on $dep"
    done
    local contents
    contents=$(dpkg-deb --contents "$deb")
    for f in ./usr/bin/orbivanta-player ./usr/bin/orbivanta ./usr/bin/orbivanta-thumbnailer \
        ./usr/share/applications/orbivanta-player.desktop ./usr/share/thumbnailers/orbivanta.thumbnailer; do
        grep -q " $f\$" <<<"$contents" || fail "the package lacks $f"
    done
    grep -q "/orbivanta/libconvert.so\$" <<<"$contents" || fail "the package lacks libconvert.so"
    dpkg-deb -x "$deb" "$work/unpacked"
    run_installed "$work/unpacked/usr" orbivanta --version >/dev/null || fail "the packaged orbivanta does not run"
    ldd "$work/unpacked/usr/bin/orbivanta" | matches "=> $work/unpacked/usr/.*libconvert.so" ||
        fail "the packaged orbivanta does not find its libconvert.so"
    echo "package $(basename "$deb"): ok"
}

case "$mode" in
tree) check_tree ;;
player) check_player ;;
package) check_package ;;
*) fail "unknown mode $mode" ;;
esac
