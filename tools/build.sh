#!/usr/bin/env bash
# Set-up, build and test on Debian 12, as root (or with sudo available).
#   tools/build.sh run    install what is needed, build Release, start the standalone
#   tools/build.sh test   install what is needed, build Release, run every test, then the threaded tests
#                         again in a ThreadSanitizer build (TSAN=0 skips that part)
#   tools/build.sh build  build only
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${BUILD_DIR:-build}"
PACKAGES=(cmake ninja-build g++ pkgconf juce-modules-source libgtest-dev libbenchmark-dev
          libsndfile1-dev                   # user impulse-response files are decoded by libsndfile
          libjack-jackd2-dev                # JACK headers for the standalone (libjack is loaded at run time)
          xvfb libx11-dev libxtst-dev)      # the tests that open real windows

install_dependencies() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}

# The tests where the audio thread races state saves, restores and impulse-response loads, and the cabinet
# page's tests (its photo loader thread), in a build of their own with ThreadSanitizer: any report fails the run.
thread_sanitizer() {
    [ "${TSAN:-1}" = "0" ] && return 0
    local dir="${BUILD_DIR}-tsan"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
          -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
    cmake --build "$dir" --target tamborn64_tests --parallel "$(nproc)"
    # The fuzzing and nesting cases are single-threaded and slow under the sanitizer. The undo tests make
    # host changes from another thread while the editor listens.
    TSAN_OPTIONS="halt_on_error=1" "$dir/tests/tamborn64_tests" \
        --gtest_filter='Concurrency*:CabinetSection*:CabinetPanel*:State*:Undo*-StateTests.TenThousandFuzzed*:StateTests.DeepNesting*'
}

case "${1:-test}" in
    run)
        install_dependencies
        build
        exec "$BUILD_DIR/Tamborn64_artefacts/Release/Standalone/Tamborn 64"
        ;;
    test)
        install_dependencies
        build
        ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 900 -j "$(nproc)"
        thread_sanitizer
        ;;
    build)
        install_dependencies
        build
        ;;
    *)
        echo "usage: $0 run|test|build" >&2
        exit 2
        ;;
esac
