#!/usr/bin/env bash
# The installed Ringtrace, as a user or a packager meets it. Each check installs the build into
# a prefix of its own under a temporary folder:
#
#   InstallTest.sh layout   BUILD SOURCE   the files under the prefix; the desktop entries, the
#                                          metainfo and the icons pass their validators
#   InstallTest.sh moved    BUILD SOURCE   the prefix moved elsewhere still runs: versions, help,
#                                          a decode, a recording decoded into a log, a log check,
#                                          the window started and ended, the command line without Qt
#   InstallTest.sh manuals  BUILD SOURCE   both pages render without warnings and say what every
#                                          command's --help says
#   InstallTest.sh units    BUILD SOURCE   the systemd units pass systemd-analyze verify
#   InstallTest.sh package  BUILD SOURCE   cpack -G DEB makes a package with the control fields
#                                          and the files it must have
set -euo pipefail
check=$1
build=$(cd "$2" && pwd)
source_dir=$(cd "$3" && pwd)
id=io.github.ringtrace.Ringtrace
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

tmp=$(mktemp -d "${TMPDIR:-/tmp}/rt-install-XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

need() { # tool, package
    command -v "$1" >/dev/null || fail "$1 is missing (Debian package $2; ./ringtrace.sh test installs it)"
}

install_to() {
    cmake --install "$build" --prefix "$1" >"$tmp/install.log" 2>&1 ||
        { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
}

# Width and height of a PNG, from its header.
png_size() {
    local hex
    hex=$(od -An -tx1 -j16 -N8 "$1" | tr -d ' \n')
    echo "$((16#${hex:0:8}))x$((16#${hex:8:8}))"
}

# Fails with the output when a command prints anything or fails.
silent() {
    local out
    out=$("$@" 2>&1) || fail "$* failed: $out"
    [ -z "$out" ] || fail "$* said: $out"
}

check_layout() {
    local p=$tmp/prefix
    install_to "$p"
    local files=(
        bin/ringtrace bin/ringtrace-cli
        "share/applications/$id.desktop"
        "share/metainfo/$id.metainfo.xml"
        "share/icons/hicolor/scalable/apps/$id.svg"
        share/man/man1/ringtrace.1.gz share/man/man1/ringtrace-cli.1.gz
        "share/ringtrace/autostart/$id.desktop"
        "lib/systemd/system/ringtrace-cli@.service" "lib/systemd/user/ringtrace-cli@.service")
    for f in "${files[@]}"; do
        [ -f "$p/$f" ] || fail "not installed: $f"
    done
    for f in bin/ringtrace bin/ringtrace-cli; do
        [ -x "$p/$f" ] || fail "not executable: $f"
    done
    local sizes=0
    for icon in "$p"/share/icons/hicolor/*x*/apps/"$id".png; do
        local folder
        folder=$(basename "$(dirname "$(dirname "$icon")")")
        [ "$(png_size "$icon")" = "$folder" ] || fail "$icon is $(png_size "$icon"), not $folder"
        sizes=$((sizes + 1))
    done
    [ "$sizes" -ge 4 ] || fail "only $sizes icon sizes installed"
    grep -q '<svg' "$p/share/icons/hicolor/scalable/apps/$id.svg" || fail "the scalable icon is no SVG"

    need desktop-file-validate desktop-file-utils
    need appstreamcli appstream
    silent desktop-file-validate "$p/share/applications/$id.desktop"
    silent desktop-file-validate "$p/share/ringtrace/autostart/$id.desktop"
    local out
    out=$(appstreamcli validate --no-net "$p/share/metainfo/$id.metainfo.xml" 2>&1) ||
        fail "appstreamcli validate: $out"

    # One id throughout: the entry's icon, the metainfo's launchable.
    local entry=$p/share/applications/$id.desktop
    grep -qx "Icon=$id" "$entry" || fail "the desktop entry's icon is not $id"
    grep -q "^Categories=.*Telephony;" "$entry" || fail "the desktop entry is not in Telephony"
    grep -q "^Name\[ru\]=" "$entry" && grep -q "^Comment\[ru\]=" "$entry" ||
        fail "the desktop entry has no Russian name and comment"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
        "$p/share/metainfo/$id.metainfo.xml" || fail "the metainfo does not launch $id.desktop"
    grep -q "<release version=\"$version\"" "$p/share/metainfo/$id.metainfo.xml" ||
        fail "the metainfo's release is not $version"
    for picture in $(sed -n 's|.*<image>.*/\([^/<]*\)</image>.*|\1|p' "$p/share/metainfo/$id.metainfo.xml"); do
        [ -f "$source_dir/docs/$picture" ] || fail "the metainfo shows docs/$picture, which is not there"
        [ -f "$p/share/doc/ringtrace/$picture" ] || fail "docs/$picture is not installed"
    done
    # The autostart entry starts hidden, and nothing is enabled by installing.
    grep -qx "Exec=ringtrace -h" "$p/share/ringtrace/autostart/$id.desktop" ||
        fail "the autostart entry does not start hidden"
    [ ! -e "$p/etc/xdg/autostart" ] || fail "the install enabled autostart"
}

check_moved() {
    install_to "$tmp/first"
    mv "$tmp/first" "$tmp/moved"
    local bin=$tmp/moved/bin
    for program in ringtrace ringtrace-cli; do
        local linked
        linked=$(ldd "$bin/$program")
        ! grep -q "not found" <<<"$linked" || fail "$program misses libraries: $linked"
        ! readelf -d "$bin/$program" | grep -q "R.*PATH.*$build" || fail "$program keeps the build's RPATH"
    done
    # The command line starts without Qt: its settings file is read without it.
    [[ "$(ldd "$bin/ringtrace-cli")" != *libQt6* ]] || fail "ringtrace-cli links Qt"
    [ "$("$bin/ringtrace-cli" --version)" = "ringtrace-cli $version" ] || fail "ringtrace-cli --version"
    [ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin/ringtrace" --version)" = "ringtrace $version" ] ||
        fail "ringtrace --version (it must answer without a display)"
    "$bin/ringtrace-cli" --help | grep -q "^Usage: ringtrace-cli" || fail "ringtrace-cli --help"
    [ "$("$bin/ringtrace-cli" decode --year 2024 800A01083031303231353330E1)" = \
        '[{"id":1,"text":"02.01.2024 15:30","text_hex":"30322E30312E323032342031353A3330"}]' ] ||
        fail "decode"
    # A call played as the line's sound, decoded into a log, the log checked.
    "$bin/ringtrace-cli" simulate --wav "$tmp/line.wav" --number 84951234567 --name "Иванов" \
        --calls 2 --pause 500 >/dev/null 2>&1
    "$bin/ringtrace-cli" decode-audio --log "$tmp/calls.fsk" "$tmp/line.wav" >"$tmp/decoded.txt"
    [ "$(grep -c 84951234567 "$tmp/decoded.txt")" = 2 ] || fail "decode-audio: $(cat "$tmp/decoded.txt")"
    "$bin/ringtrace-cli" log check "$tmp/calls.fsk" | grep -qx "records loaded: 2" || fail "log check"

    # The window starts from the moved prefix, runs, and ends on SIGTERM as by its close box.
    mkdir -p "$tmp/config" "$tmp/runtime" "$tmp/work"
    chmod 700 "$tmp/runtime"
    (cd "$tmp/work" && exec env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$tmp/config" \
        XDG_RUNTIME_DIR="$tmp/runtime" "$bin/ringtrace" >"$tmp/gui.log" 2>&1) &
    local gui=$!
    pids+=("$gui")
    # Ready once it takes requests of later starts (its socket in the runtime folder).
    local waited=0
    until [ -S "$tmp/runtime/ringtrace.socket" ]; do
        kill -0 "$gui" 2>/dev/null || fail "the window ended by itself: $(cat "$tmp/gui.log")"
        [ "$waited" -lt 600 ] || fail "the window did not come up within 60 s"
        sleep 0.1
        waited=$((waited + 1))
    done
    kill -TERM "$gui"
    local status=0
    wait "$gui" || status=$?
    [ "$status" = 0 ] || fail "the window ended with $status on SIGTERM: $(cat "$tmp/gui.log")"
    [ -f "$tmp/config/ringtrace/ringtrace.ini" ] || fail "the window wrote no settings"
}

# The help of every command, as "words|text" blocks, found by walking "Subcommands:".
help_of() { # words...
    "$cli" "$@" --help
}
command_paths() { # words...
    local text
    text=$(help_of "$@")
    [ $# -eq 0 ] || echo "$*"
    local name
    for name in $(awk '/^Subcommands:/{on=1; next} on && /^  [a-z]/{print $1}' <<<"$text"); do
        command_paths "$@" "$name"
    done
}

# Text with its blanks squeezed, for comparing a help with the page that shows it.
squeezed() {
    tr -s ' \t' ' ' | sed 's/^ //; s/ $//' | grep -v '^$' || true
}

check_manuals() {
    need man man-db
    need col bsdextrautils
    local p=$tmp/prefix
    install_to "$p"
    cli=$p/bin/ringtrace-cli
    for page in ringtrace ringtrace-cli; do
        local warnings
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$p/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man $page: $warnings"
    done
    # What the page shows, one long line a line, so that a help line is found as it is.
    LC_ALL=C.UTF-8 MANWIDTH=1000 man -l "$p/share/man/man1/ringtrace-cli.1.gz" 2>/dev/null | col -b |
        squeezed >"$tmp/page.txt"
    local paths
    paths=$(command_paths)
    [ "$(wc -l <<<"$paths")" -ge 10 ] || fail "too few commands found: $paths"
    while read -r words; do
        # shellcheck disable=SC2086
        help_of $words | squeezed >"$tmp/help.txt"
        while IFS= read -r line; do
            grep -qxF -- "$line" "$tmp/page.txt" || fail "the page lacks \"$line\" of \"$words --help\""
        done <"$tmp/help.txt"
    done <<<"$paths"
    # The top-level options, and the version on the pages.
    grep -q -- "--version" "$tmp/page.txt" || fail "the page lacks --version"
    LC_ALL=C.UTF-8 MANWIDTH=1000 man -l "$p/share/man/man1/ringtrace.1.gz" 2>/dev/null | col -b >"$tmp/gui.txt"
    grep -q "ringtrace $version" "$tmp/gui.txt" || fail "ringtrace.1 is not of version $version"
    grep -q -- "--version" "$tmp/gui.txt" && grep -qE "^ +-h( |$)" "$tmp/gui.txt" ||
        fail "ringtrace.1 lacks its options"
    grep -q "ringtrace-cli $version" "$tmp/page.txt" || fail "ringtrace-cli.1 is not of version $version"
}

check_units() {
    need systemd-analyze systemd
    local p=$tmp/prefix
    install_to "$p"
    mkdir -p "$tmp/runtime"
    chmod 700 "$tmp/runtime"
    for kind in system user; do
        local unit=$p/lib/systemd/$kind/ringtrace-cli@.service
        grep -q "^ExecStart=$p/bin/ringtrace-cli listen --port %i " "$unit" ||
            fail "the $kind unit does not run the installed ringtrace-cli"
        mkdir -p "$tmp/$kind"
        cp "$unit" "$tmp/$kind/"
        local scope=()
        [ "$kind" = system ] || scope=(--user)
        (cd "$tmp/$kind" && XDG_RUNTIME_DIR=$tmp/runtime silent systemd-analyze "${scope[@]}" verify \
            --man=no ./ringtrace-cli@COM5.service)
    done
    local system=$p/lib/systemd/system/ringtrace-cli@.service
    for line in DynamicUser=yes SupplementaryGroups=dialout StateDirectory=ringtrace; do
        grep -qx "$line" "$system" || fail "the system unit lacks $line"
    done
    ! grep -q "^User=root" "$system" || fail "the system unit runs as root"
}

check_package() {
    need dpkg-deb dpkg
    need dpkg-shlibdeps dpkg-dev
    (cd "$build" && cpack -G DEB -B "$tmp/package" >"$tmp/cpack.log" 2>&1) ||
        { cat "$tmp/cpack.log" >&2; fail "cpack -G DEB failed"; }
    local deb
    deb=$(ls "$tmp"/package/*.deb)
    [ "$(wc -l <<<"$deb")" = 1 ] || fail "cpack made $deb"
    dpkg-deb -I "$deb" >"$tmp/info.txt"
    field() { sed -n "s/^ $1: //p" "$tmp/info.txt"; }
    [ "$(field Package)" = ringtrace ] || fail "Package: $(field Package)"
    [ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
    [ "$(field Section)" = comm ] || fail "Section: $(field Section)"
    [ -n "$(field Maintainer)" ] || fail "no Maintainer"
    field Description | grep -q "caller-ID" || fail "Description: $(field Description)"
    grep -q "^  .*caller-ID burst\. Ringtrace decodes it" "$tmp/info.txt" || fail "the long description is not whole"
    local depends
    depends=$(field Depends)
    for library in libc6 libqt6widgets6 libqt6core6 libmosquitto1 libspandsp2 libsndfile1 \
        libsoxr0 libpulse0; do
        grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
    done
    # The sound and MQTT libraries are opened when first used: neither program links them.
    need readelf binutils
    dpkg-deb -x "$deb" "$tmp/root"
    for program in ringtrace ringtrace-cli; do
        local needed
        needed=$(readelf -d "$tmp/root/usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
        grep -q "^libc\.so" <<<"$needed" || fail "no NEEDED entries read from $program: $needed"
        for library in libpulse libpulse-simple libsndfile libsoxr libspandsp libmosquitto; do
            ! grep -q "^$library\.so" <<<"$needed" || fail "$program links $library: $needed"
        done
    done
    dpkg-deb -c "$deb" | awk '{print $6}' >"$tmp/contents.txt"
    for f in ./usr/bin/ringtrace ./usr/bin/ringtrace-cli "./usr/share/applications/$id.desktop" \
        "./usr/share/metainfo/$id.metainfo.xml" ./usr/share/man/man1/ringtrace-cli.1.gz \
        "./usr/lib/systemd/system/ringtrace-cli@.service"; do
        grep -qxF "$f" "$tmp/contents.txt" || fail "the package lacks $f"
    done
    # The packaged units run the packaged program.
    dpkg-deb -x "$deb" "$tmp/root"
    grep -q "^ExecStart=/usr/bin/ringtrace-cli " "$tmp/root/usr/lib/systemd/system/ringtrace-cli@.service" ||
        fail "the packaged unit does not run /usr/bin/ringtrace-cli"
}

"check_$check"
echo "ok: $check"
