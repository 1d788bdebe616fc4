# Sourced by the timed benchmark scripts: the renderer to time (the script's first argument, or
# the build's), a scratch folder removed on exit with HOME inside it (so no user preset or response
# is read), and two helpers.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tool="${1:-$root/build/tools/quorvane-render}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
# Wall seconds a command takes, its output dropped; a command that fails stops the script.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
    end=$(date +%s.%N)
    awk "BEGIN { print $end - $start }"
}
