#!/usr/bin/env bash
# Builds and starts Ringtrace, or builds and runs every test. Installs the Debian packages the
# build needs when they are missing.
#
#   ./ringtrace.sh run [ARGS...]   build, then start the program with ARGS (-h: hidden start)
#   ./ringtrace.sh test            build and run every test: normal build, ASan+UBSan build,
#                                  the receiver's and call log's tests under TSan, the Windows
#                                  build (MinGW-w64) with its tests under Wine and its zip, and
#                                  the fuzz targets
set -euo pipefail
START_DIR=$PWD # the program runs where it was started: its default call log is ./Logged.fsk
cd "$(dirname "$0")"

PACKAGES=(cmake g++ ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          nlohmann-json3-dev libcli11-dev clang libclang-rt-14-dev
          qt6-base-dev libxkbcommon-dev qt6-translations-l10n fonts-liberation libpulse-dev
          libspandsp-dev libsndfile1-dev libsoxr-dev pulseaudio pulseaudio-utils
          libmosquitto-dev mosquitto mosquitto-clients openssl
          help2man man-db bsdextrautils desktop-file-utils appstream systemd dpkg-dev python3
          g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64 socat)
JOBS=$(nproc)
FUZZ_SECONDS=${RINGTRACE_FUZZ_SECONDS:-30}

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo=sudo
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

configure_and_build() { # dir, cmake args..., then -- targets...
    local dir=$1; shift
    local args=() targets=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do args+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    targets=("$@")
    cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$dir" -j "$JOBS" --target "${targets[@]}"
    else
        cmake --build "$dir" -j "$JOBS"
    fi
}

run_fuzzers() {
    configure_and_build build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ -DRINGTRACE_FUZZ=ON -DRINGTRACE_SANITIZE=address,undefined
    for target in build/fuzz/fuzz/fuzz_*; do
        [ -x "$target" ] || continue
        local name corpus work
        name=$(basename "$target")
        corpus=fuzz/corpus/$name
        work=build/fuzz/corpus-$name
        mkdir -p "$work"
        echo "== fuzzing $name for ${FUZZ_SECONDS}s"
        "$target" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 "$work" "$corpus" \
            >"build/fuzz/$name.log" 2>&1 || { tail -n 60 "build/fuzz/$name.log"; return 1; }
        grep -E 'stat::number_of_executed_units' "build/fuzz/$name.log" || true
    done
}

# The core and ringtrace-cli for Windows, cross-built with MinGW-w64; the tests run under Wine
# in a prefix of the build's own, and the zip is made. GoogleTest is built for the target once.
windows_build() {
    local deps=$PWD/build/win-deps
    if [ ! -f "$deps/lib/libgtest.a" ]; then
        cmake -S /usr/src/googletest -B build/win-gtest -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/MinGW-w64.cmake" -DCMAKE_INSTALL_PREFIX="$deps" >/dev/null
        cmake --build build/win-gtest -j "$JOBS" >/dev/null
        cmake --install build/win-gtest >/dev/null
    fi
    # The prefix is made before the build, whose test discovery already runs programs in it.
    mkdir -p build/win
    WINEPREFIX=$PWD/build/win/wineprefix WINEDEBUG=-all /usr/lib/wine/wine64 wineboot --init
    WINEPREFIX=$PWD/build/win/wineprefix /usr/lib/wine/wineserver -w
    configure_and_build build/win -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW-w64.cmake -DCMAKE_PREFIX_PATH="$deps" -DRINGTRACE_BENCH=OFF
    ctest --test-dir build/win --output-on-failure -j "$JOBS"
    (cd build/win && cpack -B package >/dev/null)
    ls build/win/package/*.zip
}

case "${1:-}" in
run)
    shift
    install_packages
    configure_and_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -- ringtrace ringtrace-cli
    program=$PWD/build/release/src/app/ringtrace
    cd "$START_DIR"
    exec "$program" "$@"
    ;;
test)
    install_packages
    echo "== normal build"
    configure_and_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
    ctest --test-dir build/release --output-on-failure -j "$JOBS"
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
    configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug -DRINGTRACE_SANITIZE=address,undefined
    ctest --test-dir build/asan --output-on-failure -j "$JOBS"
    echo "== ThreadSanitizer build, receiver tests and the call log's (read ahead on a thread)"
    configure_and_build build/tsan -DCMAKE_BUILD_TYPE=Debug -DRINGTRACE_SANITIZE=thread \
        -- tests-receiver tests-calls
    ctest --test-dir build/tsan --output-on-failure -j "$JOBS" -L 'receiver|calls'
    echo "== Windows build (MinGW-w64), tests under Wine"
    windows_build
    echo "== fuzz targets"
    run_fuzzers
    echo "All test stages passed."
    ;;
*)
    echo "usage: $0 run [ARGS...] | $0 test" >&2
    exit 2
    ;;
esac
