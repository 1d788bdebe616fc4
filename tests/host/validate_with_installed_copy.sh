#!/usr/bin/env bash
# scripts/validate.sh on the build while the user has Quorvane installed in ~/.lv2 and ~/.vst3 (as
# install.sh leaves it): the validators must load the build's plug-in and nothing else, and pass.
# Usage: validate_with_installed_copy.sh SOURCE_DIR BUILD_DIR VALIDATORS_DIR
# Exit code 77 (a skip) when the validators are not built (see scripts/validate.sh).
set -euo pipefail
source_dir="$1" build_dir="$2" validators="$3"
if [ ! -x "$validators/pluginval" ] || [ ! -x "$validators/validator" ]; then
    echo "the validators are not built in $validators (see scripts/validate.sh)"
    exit 77
fi

artefacts="$build_dir/source/Quorvane_artefacts/Release"
home=$(mktemp -d)
logs=$(mktemp -d)
trap 'rm -rf "$home" "$logs"' EXIT
mkdir -p "$home/.lv2" "$home/.vst3"
cp -R "$artefacts/LV2/Quorvane.lv2" "$home/.lv2/"
cp -R "$artefacts/VST3/Quorvane.vst3" "$home/.vst3/"

status=0
HOME="$home" QVN_BUILD_DIR="$build_dir" QVN_VALIDATORS="$validators" QVN_VALIDATE_SEEDS=1 \
    QVN_VALIDATION_LOGS="$logs" "$source_dir/scripts/validate.sh" || status=$?
echo "what each run loaded:"
grep -h "^loaded:" "$logs"/*.log || true
if [ "$status" -ne 0 ]; then
    echo "validate.sh failed with an installed copy in the home (exit code $status)"
    exit 1
fi
if grep -h "^loaded:" "$logs"/*.log | grep -q -e "$home" -e nothing; then
    echo "a validator loaded the installed copy, or nothing"
    exit 1
fi
echo "validated the build, not the installed copy"
