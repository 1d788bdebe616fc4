#!/usr/bin/env bash
# The test command: bootstrap, configure, build everything, run every test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${QVN_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh"

run=()
# Editor tests need an X display; without one, give them a virtual one.
# -noreset: the server otherwise resets whenever its last client leaves, and closes the connection
# of a test that connects meanwhile (it dies of SIGPIPE as it first writes to it).
if [ -z "${DISPLAY:-}" ]; then run=(xvfb-run -a -s "-screen 0 1920x1080x24 -noreset"); fi
"${run[@]}" ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

# The plug-in validators, when they are built on this machine (see scripts/validate.sh); without
# them this says what it skipped and passes.
"$root/scripts/validate.sh" --if-present
