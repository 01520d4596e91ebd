#!/usr/bin/env bash
# Set-up, build and test on Debian 12, as root (or with sudo available).
#   tools/build.sh run    install what is needed, build Release, start the standalone
#   tools/build.sh test   install what is needed, build Release, run every test, then the threaded tests
#                         again in a ThreadSanitizer build (TSAN=0 skips that part), every test but the
#                         allocation probes in an AddressSanitizer and UndefinedBehaviorSanitizer build
#                         (ASAN=0), and every fuzz target for FUZZ_SECONDS (60) in a libFuzzer build (FUZZ=0)
#   tools/build.sh build  build only
# JOBS (default: the number of cores) sets the parallel jobs of the builds and tests.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${BUILD_DIR:-build}"
JOBS="${JOBS:-$(nproc)}"
PACKAGES=(cmake ninja-build g++ pkgconf juce-modules-source libgtest-dev libbenchmark-dev
          libsndfile1-dev                   # user impulse-response files are decoded by libsndfile
          libjack-jackd2-dev                # JACK headers for the standalone (libjack is loaded at run time)
          xvfb libx11-dev libxtst-dev       # the tests that open real windows
          clang libclang-rt-14-dev)         # the fuzz targets (libFuzzer)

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
    cmake --build "$BUILD_DIR" --parallel "$JOBS"
}

# The tests where the audio thread races state saves, restores and impulse-response loads, and the cabinet
# page's tests (its photo loader thread), in a build of their own with ThreadSanitizer: any report fails the run.
thread_sanitizer() {
    [ "${TSAN:-1}" = "0" ] && return 0
    local dir="${BUILD_DIR}-tsan"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
          -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
    cmake --build "$dir" --target tamborn64_tests --parallel "$JOBS"
    # The fuzzing and nesting cases are single-threaded and slow under the sanitizer. The undo tests make
    # host changes from another thread while the editor listens.
    TSAN_OPTIONS="halt_on_error=1" "$dir/tests/tamborn64_tests" \
        --gtest_filter='Concurrency*:CabinetSection*:CabinetPanel*:State*:Undo*-StateTests.TenThousandFuzzed*:StateTests.DeepNesting*'
}

# The whole suite with AddressSanitizer and UndefinedBehaviorSanitizer, in a build of its own; any report
# fails the run. The allocation probes stay in the plain build: an interposed allocator sees nothing under
# AddressSanitizer. GCC leaves float-to-int overflow out of "undefined", so it is named; -O1 halves the time
# GCC takes over the framework's largest modules with the sanitizers. Without NDEBUG the framework's own
# checks are live: a failed one prints "JUCE Assertion failure", which fails its test, and its leak
# detector reports objects left at exit.
address_sanitizer() {
    [ "${ASAN:-1}" = "0" ] && return 0
    local dir="${BUILD_DIR}-asan"
    local flags="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer -g1"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMBORN64_ALLOCATION_PROBES=OFF \
          -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
          -DCMAKE_C_FLAGS_RELEASE="-O1" -DCMAKE_CXX_FLAGS_RELEASE="-O1" \
          -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined
    cmake --build "$dir" --target tamborn64_tests tamborn64_host_test tamborn64_standalone_test --parallel "$JOBS"
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" UBSAN_OPTIONS="print_stacktrace=1" \
        ctest --test-dir "$dir" --output-on-failure --timeout 1800 -j "$JOBS"
}

# Every fuzz target of tests/fuzz for FUZZ_SECONDS, all at once, in a libFuzzer build of its own (clang,
# AddressSanitizer, UndefinedBehaviorSanitizer). A crash, a sanitizer report, a leak, an input that runs
# longer than 10 s or a process over 2 GiB is a finding: it fails the run and is kept in <dir>/findings/.
fuzz() {
    [ "${FUZZ:-1}" = "0" ] && return 0
    local dir="${BUILD_DIR}-fuzz" seconds="${FUZZ_SECONDS:-60}"
    local flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -gline-tables-only"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMBORN64_BUILD_TESTS=OFF -DTAMBORN64_FUZZ=ON \
          -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
          -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined
    cmake --build "$dir" --target tamborn64_fuzz --parallel "$JOBS"
    mkdir -p "$dir/findings"
    local pids=() names=() failed=0
    for source in tests/fuzz/Fuzz*.cpp; do
        local name target
        name="$(basename "$source" .cpp)"
        target="${name#Fuzz}"
        mkdir -p "$dir/corpus/$target"
        # New inputs go to the build's corpus; the committed seeds are only read.
        local corpora=("$dir/corpus/$target")
        [ -d "tests/fuzz/seeds/$target" ] && corpora+=("tests/fuzz/seeds/$target")
        UBSAN_OPTIONS="print_stacktrace=1" "$dir/tests/fuzz/$name" -max_total_time="$seconds" -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/findings/$target-" \
            "${corpora[@]}" > "$dir/findings/$target.log" 2>&1 &
        pids+=("$!")
        names+=("$target")
    done
    for i in "${!pids[@]}"; do
        if wait "${pids[$i]}"; then
            echo "fuzz ${names[$i]}: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$dir/findings/${names[$i]}.log" | grep -o '[0-9]*$') runs, no finding"
        else
            failed=1
            echo "fuzz ${names[$i]}: FINDING (log: $dir/findings/${names[$i]}.log)" >&2
            tail -n 40 "$dir/findings/${names[$i]}.log" >&2
        fi
    done
    return "$failed"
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
        ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 900 -j "$JOBS"
        thread_sanitizer
        address_sanitizer
        fuzz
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
