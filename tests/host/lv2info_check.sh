#!/usr/bin/env bash
# A third-party LV2 host library (lilv, through lv2info) must find the plug-in by its URI,
# with exactly two audio inputs and two audio outputs.
set -euo pipefail
lv2_folder="$1"
uri="$2"

info=$(LV2_PATH="$lv2_folder" lv2info "$uri")

count_ports() {
    # Each port block lists its classes on the lines after "Port N:".
    awk -v want="$1" '
        /^[[:space:]]*Port [0-9]+:/ { if (audio && dir) n++; audio = 0; dir = 0; next }
        /lv2core#AudioPort/ { audio = 1 }
        $0 ~ want { dir = 1 }
        END { if (audio && dir) n++; print n + 0 }' <<<"$info"
}

inputs=$(count_ports "lv2core#InputPort")
outputs=$(count_ports "lv2core#OutputPort")
echo "lv2info: $uri has $inputs audio inputs and $outputs audio outputs"
grep -q "Name:[[:space:]]*Quorvane" <<<"$info" || { echo "plug-in name not reported"; exit 1; }
[ "$inputs" -eq 2 ] && [ "$outputs" -eq 2 ]
