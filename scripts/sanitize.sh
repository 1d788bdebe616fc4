#!/usr/bin/env bash
# The sanitizers as a habit: an AddressSanitizer + UndefinedBehaviorSanitizer build of the plug-in
# bundles and every test, and a ThreadSanitizer build of the threaded tests, each in a build folder
# of its own (clang-14), run under a virtual display when there is none.
#   scripts/sanitize.sh            both
#   scripts/sanitize.sh address    ASan + UBSan only
#   scripts/sanitize.sh thread     TSan only
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
which="${1:-all}"
"$root/scripts/bootstrap.sh"

configure() # folder, sanitizer flags, more cmake options
{
    CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQVN_BUILD_BENCHMARKS=OFF -DQVN_WARNINGS_AS_ERRORS=OFF \
        -DCMAKE_C_FLAGS="$2" -DCMAKE_CXX_FLAGS="$2" \
        -DCMAKE_EXE_LINKER_FLAGS="$2" -DCMAKE_SHARED_LINKER_FLAGS="$2" -DCMAKE_MODULE_LINKER_FLAGS="$2" "${@:3}" >/dev/null
}

display=()
# -noreset: the server otherwise resets whenever its last client leaves, and closes the connection
# of a test that connects meanwhile (it dies of SIGPIPE as it first writes to it).
if [ -z "${DISPLAY:-}" ]; then display=(xvfb-run -a -s "-screen 0 1920x1080x24 -noreset"); fi

if [ "$which" = all ] || [ "$which" = address ]; then
    build="${QVN_ASAN_DIR:-$root/build-asan}"
    # The fuzzing configuration: ASan and UBSan on everything (JUCE and the bundles included), and
    # the libFuzzer harnesses built beside the tests.
    configure "$build" "" -DQVN_BUILD_FUZZERS=ON
    cmake --build "$build" --parallel "$(nproc)"
    # The plug-in bundles are loaded into the test process: ASan's runtime is already there.
    # The two tests that drive the real pointer with xdotool are left to the normal pass: they test
    # what the X server delivers and when, which the sanitizers' slowdown changes, not memory. So
    # are the programs of others that would load an instrumented plug-in without the sanitizers'
    # runtime: Ardour's sessions, Qtractor's scanner and the validators.
    ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "${display[@]}" ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" \
        -E 'DragExport.ARealDrag|HostedWindow|ArdourSession|Qtractor|Validate'

fi

if [ "$which" = all ] || [ "$which" = thread ]; then
    build="${QVN_TSAN_DIR:-$root/build-tsan}"
    # Its runtime owns malloc and the locks too: the real-time guard stands aside (QVN_SANITIZED).
    configure "$build" "-fsanitize=thread -DQVN_SANITIZED=1"
    cmake --build "$build" --parallel "$(nproc)" --target quorvane_engine_tests quorvane_core_tests quorvane_plugin_tests quorvane_editor_tests
    # The tests where threads meet: the rebuild protocol, real-time blocks, exports during audio,
    # the window under audio, the preview, a take (the tape between the audio thread and the
    # take's thread, renders on two cores).
    TSAN_OPTIONS="halt_on_error=1" "${display[@]}" ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" \
        -R 'RebuildProtocol|RealtimeSafety|Capture|EditorRobustness|Selector|SwellExport|SwellPreview|Take|PhraseSwell'
fi
