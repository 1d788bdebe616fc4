#!/usr/bin/env bash
# quorvane-render --every-phrase on spoken takes made with espeak-ng, timed as a user runs it:
#  1. a 3-minute take of 30 phrases against the same 30 phrases as 30 files rendered one word each
#     in one call (one process), in five pairs that alternate the two; medians and the median ratio;
#  2. peak resident memory for a 10-minute and a 60-minute take;
#  3. wall time per phrase for takes of 5, 30 and 120 phrases, and what each phrase more adds
#     (the process's start, reading the take and building the response are paid once).
# Usage: benchmarks/every_phrase.sh [quorvane-render]
source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"
mkdir -p "$work/phrases"

lines=("morning light is here" "where are you going" "see you again soon" "hold on to me" "the river runs" \
       "under the stars tonight" "call my name" "never let go" "we were young" "take me home")
# Thirty phrases, each a file of six seconds: 0.6 s of quiet, the phrase, quiet to the end.
for i in $(seq 1 30); do
    text="${lines[$(( (i - 1) % 10 ))]}"
    espeak-ng -s $(( 130 + (i % 4) * 15 )) -p $(( 30 + (i % 5) * 8 )) -w "$work/raw.wav" "$text"
    sox -V1 "$work/raw.wav" -r 48000 -c 1 -b 24 "$work/phrases/p$(printf %02d "$i").wav" pad 0.6 6 trim 0 6
done
sox "$work"/phrases/p*.wav "$work/take30.wav"                    # 3 minutes, 30 phrases
sox "$work"/phrases/p0[1-5].wav "$work/take5.wav"                # 30 s, 5 phrases
sox "$work/take30.wav" "$work/take120.wav" repeat 3              # 12 minutes, 120 phrases
sox "$work/take30.wav" -C 0 "$work/take10min.flac" repeat 3 trim 0 600
sox "$work/take30.wav" -C 0 "$work/take60min.flac" repeat 19


echo "1. A 3-minute take of 30 phrases against 30 single-word renders in one process (5 pairs)"
pairs=()
for _ in 1 2 3 4 5; do
    rm -rf "$work/out"
    e=$(seconds "$tool" --every-phrase -q -o "$work/out" "$work/take30.wav")
    rm -rf "$work/out"
    s=$(seconds "$tool" -q -o "$work/out" "$work"/phrases/p*.wav)
    pairs+=("$e $s")
done
echo "   every phrase, median:      $(printf '%s\n' "${pairs[@]}" | awk '{ print $1 }' | median) s"
echo "   30 single words, median:   $(printf '%s\n' "${pairs[@]}" | awk '{ print $2 }' | median) s"
echo "   ratio (median of pairs):   $(printf '%s\n' "${pairs[@]}" | awk '{ printf "%.3f\n", $1 / $2 }' | median)"

echo "2. Peak resident memory"
for take in take10min.flac take60min.flac; do
    rm -rf "$work/out"
    /usr/bin/time -f "%M" -o "$work/rss" "$tool" --every-phrase -q -o "$work/out" "$work/$take" >/dev/null
    phrases=$(( $(grep -c . "$work/out/${take%.flac}_phrases.csv") - 1 ))
    echo "   $take ($(soxi -d "$work/$take"), $phrases phrases): $(awk '{ printf "%.1f MB", $1 / 1024 }' "$work/rss")"
done

echo "3. Time per phrase (median of 3 runs each)"
declare -A took
for n in 5 30 120; do
    runs=()
    for _ in 1 2 3; do
        rm -rf "$work/out"
        runs+=("$(seconds "$tool" --every-phrase -q -o "$work/out" "$work/take$n.wav")")
    done
    took[$n]=$(printf '%s\n' "${runs[@]}" | median)
    echo "   $n phrases: ${took[$n]} s, $(awk "BEGIN { printf \"%.1f\", 1000 * ${took[$n]} / $n }") ms per phrase"
done
echo "   each phrase more, 5 to 30:   $(awk "BEGIN { printf \"%.1f\", 1000 * (${took[30]} - ${took[5]}) / 25 }") ms"
echo "   each phrase more, 30 to 120: $(awk "BEGIN { printf \"%.1f\", 1000 * (${took[120]} - ${took[30]}) / 90 }") ms"
