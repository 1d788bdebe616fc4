#!/usr/bin/env bash
# The demo: a word spoken by espeak-ng becomes a swell through quorvane-render.
# QVN_RENDER names the tool (default: the installed one); QVN_DEMO_DIR the folder (default out/demo).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tool="${QVN_RENDER:-$HOME/.local/bin/quorvane-render}"
demo="${QVN_DEMO_DIR:-$root/out/demo}"

mkdir -p "$demo"
espeak-ng -s 140 -w "$demo/spoken.wav" "morning"
# 48 kHz, with a little silence around the word as a recorded take would have.
sox "$demo/spoken.wav" -r 48000 "$demo/take.wav" pad 0.4 0.6
rm -f "$demo"/Quorvane_*.wav

echo
echo "Rendering a swell into the word \"morning\" ($demo/take.wav):"
"$tool" --quiet --output "$demo" "$demo/take.wav"
