#!/usr/bin/env bash
# Fails, naming it, for each program given that holds code of JUCE's GUI modules (a component, a
# graphics context, the desktop): the command-line renderer and the engine's and the core's test
# programs must run on a machine without a display and never pull the window in.
set -euo pipefail
found=0
for program in "$@"; do
    count=$(nm -C --defined-only "$program" | grep -cE 'juce::(Component|Graphics|Desktop)::' || true)
    if [ "$count" -gt 0 ]; then
        echo "check-no-gui: $program holds $count symbols of JUCE's GUI modules" >&2
        found=1
    fi
done
[ "$found" -eq 0 ] && echo "check-no-gui: no GUI code in $# program(s)"
exit "$found"
