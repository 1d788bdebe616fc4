#!/usr/bin/env bash
# Wall time of quorvane-render on a 3 s spoken word at 48 kHz against the classic manual recipe
# (sox: reverse, reverb, reverse) on the same file, in seven pairs that alternate the two, so a
# machine that drifts meanwhile skews neither; prints both medians, the median of the pairs'
# ratios and the renderer's own stage times. Usage: benchmarks/render_vs_sox.sh [quorvane-render]
source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

espeak-ng -s 120 -w "$work/spoken.wav" "wonderful"
sox "$work/spoken.wav" -r 48000 -c 1 "$work/padded.wav" pad 0.3 0
length=$(soxi -D "$work/padded.wav")
sox "$work/padded.wav" "$work/take.wav" pad 0 "$(awk "BEGIN { d = 3.0 - $length; print (d > 0 ? d : 0) }")"

pairs=()
for _ in 1 2 3 4 5 6 7; do
    t=$(seconds "$tool" -q -o "$work/out" "$work/take.wav")
    s=$(seconds sox "$work/take.wav" "$work/sox.wav" reverse reverb 50 50 100 reverse)
    pairs+=("$t $s")
done
tool_times=$(printf '%s\n' "${pairs[@]}" | awk '{ print $1 }' | median)
sox_times=$(printf '%s\n' "${pairs[@]}" | awk '{ print $2 }' | median)
ratio=$(printf '%s\n' "${pairs[@]}" | awk '{ print $1 / $2 }' | median)

echo "input: $(soxi -D "$work/take.wav") s at $(soxi -r "$work/take.wav") Hz"
echo "quorvane-render median: ${tool_times} s"
echo "sox reverse reverb reverse median: ${sox_times} s"
echo "ratio (median of the pairs): $(awk "BEGIN { printf \"%.1f\", $ratio }")"
echo "stages of one more run:"
"$tool" -o "$work/out" "$work/take.wav" 2>&1 >/dev/null | sed 's/^/  /'
