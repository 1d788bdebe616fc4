#!/usr/bin/env bash
# The main job: bootstrap, build the plug-in and quorvane-render, install them for the current
# user, then render a demo swell.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${QVN_BUILD_DIR:-$root/build}"
artefacts="$build/source/Quorvane_artefacts/Release"

"$root/scripts/build.sh" Quorvane_All quorvane-render

vst3_dir="$HOME/.vst3"
lv2_dir="$HOME/.lv2"
clap_dir="$HOME/.clap"
bin_dir="$HOME/.local/bin"
mkdir -p "$vst3_dir" "$lv2_dir" "$clap_dir" "$bin_dir"

# Replace whole bundles so nothing from an older version lingers inside them.
rm -rf "$vst3_dir/Quorvane.vst3" "$lv2_dir/Quorvane.lv2"
cp -R "$artefacts/VST3/Quorvane.vst3" "$vst3_dir/"
cp -R "$artefacts/LV2/Quorvane.lv2" "$lv2_dir/"
install -m 755 "$artefacts/CLAP/Quorvane.clap" "$clap_dir/Quorvane.clap"
install -m 755 "$artefacts/Standalone/Quorvane" "$bin_dir/Quorvane"
install -m 755 "$build/tools/quorvane-render" "$bin_dir/quorvane-render"
# The Standalone's and the CLAP's About box (neither has a bundle) open their documents from the
# user's data folder.
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/Quorvane"
mkdir -p "$data_dir"
install -m 644 "$root/resources/docs/QuickStart.txt" "$root/resources/docs/Readme.txt" "$data_dir/"

echo
echo "Quorvane is installed:"
echo "  VST3        $vst3_dir/Quorvane.vst3"
echo "  LV2         $lv2_dir/Quorvane.lv2"
echo "  CLAP        $clap_dir/Quorvane.clap"
echo "  Standalone  $bin_dir/Quorvane"
echo "  Renderer    $bin_dir/quorvane-render"

QVN_RENDER="$bin_dir/quorvane-render" "$root/scripts/demo.sh"
