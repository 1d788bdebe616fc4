#!/usr/bin/env bash
# Runs the two plug-in validators that hosts and their users trust on the built plug-ins:
#   - pluginval at strictness level 10 (editor open while processing, automation from several
#     threads, parameter fuzzing, rate, block-size and bus changes, state round trips) on the
#     VST3 and on the LV2, with random seeds 1, 2 and 3 each;
#   - the VST3 SDK's validator in its extensive mode on the VST3.
#
# The validators are not part of this repository; build them from their public sources and
# point this script at the programs:
#   - pluginval: https://github.com/Tracktion/pluginval, commit
#     b107dd22701fc3e08ebdea8ea91a83bd25372351 (its last on JUCE 7), built by its own CMake project.
#   - the VST3 SDK's `validator`: https://github.com/steinbergmedia/vst3sdk, tag
#     v3.7.14_build_55 with its submodules, target `validator` of its own CMake project.
# Either set QVN_PLUGINVAL and QVN_VST3_VALIDATOR to the programs, or copy them as `pluginval` and
# `validator` into $QVN_VALIDATORS (default: ~/.cache/quorvane-validators).
#
# Usage: scripts/validate.sh [--if-present]
#   --if-present  a validator that is not there is skipped, saying so, instead of failing.
# QVN_VALIDATE_SEEDS chooses pluginval's random seeds (default "1 2 3"); QVN_VALIDATION_LOGS the
# folder of the logs (default build/validation).
# Exit codes: 0 every validator that ran passed; 1 a validator failed, or loaded another copy of
# the plug-in than the build's; 2 a validator or a built plug-in is missing (without --if-present).
#
# Each validator runs in a home of its own (empty plug-in folders, settings and caches), so a
# Quorvane installed in ~/.lv2 or ~/.vst3, older or newer, can neither stand in for the build nor
# hide it; the dynamic loader's record of each run tells which plug-in binary was loaded, and a
# run that loaded any other fails.
#
# No check of either validator is skipped.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${QVN_BUILD_DIR:-$root/build}"
validators="${QVN_VALIDATORS:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane-validators}"
pluginval="${QVN_PLUGINVAL:-$validators/pluginval}"
vst3_validator="${QVN_VST3_VALIDATOR:-$validators/validator}"
if_present=0
case "${1:-}" in
    "") ;;
    --if-present) if_present=1 ;;
    *) echo "usage: scripts/validate.sh [--if-present]" >&2; exit 2 ;;
esac

artefacts="$build/source/Quorvane_artefacts/Release"
vst3="$artefacts/VST3/Quorvane.vst3"
lv2="$artefacts/LV2/Quorvane.lv2"
atoms="$build/tests/quorvane_wm_atoms"
logs="${QVN_VALIDATION_LOGS:-$build/validation}"
read -r -a seeds <<< "${QVN_VALIDATE_SEEDS:-1 2 3}"

missing() {
    if [ "$if_present" -eq 1 ]; then
        echo "validate: SKIPPED $1 — $2"
        return 0
    fi
    echo "validate: $1 — $2" >&2
    exit 2
}

if [ "$if_present" -eq 1 ] && [ ! -x "$pluginval" ] && [ ! -x "$vst3_validator" ]; then
    echo "validate: SKIPPED pluginval and the VST3 SDK's validator — neither is built here (see scripts/validate.sh)"
    exit 0
fi
for built in "$vst3" "$lv2" "$atoms"; do
    [ -e "$built" ] || { echo "validate: $built is not built; run scripts/build.sh first" >&2; exit 2; }
done
mkdir -p "$logs"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Both validators load GUI code and pluginval opens the editor. Each run gets its own virtual
# display that keeps its atoms (-noreset), and the window-manager atoms JUCE looks up without
# creating are created first.
on_display() {
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '"$1" && shift && exec "$@"' on_display "$atoms" "$@"
}

# Runs "$@" in an empty home of its own, the dynamic loader recording every file it loads into
# $trace.<pid> (for the run and the processes it starts).
in_own_home() {
    local trace="$1"
    shift
    local home
    home=$(mktemp -d "$scratch/home.XXXXXX")
    mkdir -p "$home/.lv2" "$home/.vst3" "$home/.config" "$home/.cache" "$home/.local/share"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share" \
        on_display env LD_DEBUG=files LD_DEBUG_OUTPUT="$trace" "$@"
}

# The plug-in binaries a run loaded, one a line.
loaded_plugins() {
    cat "$1".* 2>/dev/null | grep -o 'file=[^ ]*Quorvane[^ /]*\.so' | sed 's/^file=//' | sort -u
}

failed=0
# run NAME BINARY COMMAND...: BINARY is the plug-in binary the run must load, and nothing else;
# with passed_when set, the log must also hold a line matching it.
run() {
    local name="$1" binary="$2" log="$logs/$1.log" trace="$scratch/$1.trace"
    shift 2
    local start=$SECONDS
    if ! in_own_home "$trace" "$@" >"$log" 2>&1 || { [ -n "${passed_when:-}" ] && ! grep -q "$passed_when" "$log"; }; then
        echo "validate: FAILED $name ($((SECONDS - start)) s); the end of $log:"
        tail -n 40 "$log"
        failed=1
        return
    fi
    local loaded
    loaded=$(loaded_plugins "$trace")
    echo "loaded: ${loaded:-nothing}" >>"$log"
    if [ "$loaded" != "$(realpath "$binary")" ]; then
        echo "validate: FAILED $name: it loaded ${loaded:-no plug-in} instead of $(realpath "$binary")"
        failed=1
        return
    fi
    echo "validate: passed $name ($((SECONDS - start)) s, loaded $binary)"
}

vst3_binary="$vst3/Contents/x86_64-linux/Quorvane.so"
if [ -x "$vst3_validator" ]; then
    # The SDK's validator exits 0 even when a test fails; its summary line tells.
    passed_when="^Result: [0-9]* tests passed, 0 tests failed" run vst3-sdk-extensive "$vst3_binary" "$vst3_validator" -e "$vst3"
else
    missing "the VST3 SDK's validator" "no program at $vst3_validator (set QVN_VALIDATORS or QVN_VST3_VALIDATOR; see this script's header)"
fi

if [ -x "$pluginval" ]; then
    # The LV2 is named by its bundle's absolute path, and LV2_PATH holds only that bundle.
    lv2_path="$scratch/lv2"
    mkdir -p "$lv2_path"
    cp -R "$lv2" "$lv2_path/Quorvane.lv2"
    export LV2_PATH="$lv2_path"
    for seed in "${seeds[@]}"; do
        for format in vst3 lv2; do
            plugin="$vst3" binary="$vst3_binary"
            if [ "$format" = lv2 ]; then plugin="$lv2_path/Quorvane.lv2" binary="$lv2_path/Quorvane.lv2/libQuorvane.so"; fi
            run "pluginval-$format-seed$seed" "$binary" "$pluginval" --strictness-level 10 --random-seed "$seed" \
                --timeout-ms 300000 --output-dir "$logs" --validate "$plugin"
        done
    done
else
    missing "pluginval" "no program at $pluginval (set QVN_VALIDATORS or QVN_PLUGINVAL; see this script's header)"
fi

exit "$failed"
