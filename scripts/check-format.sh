#!/usr/bin/env bash
# Fails, naming them, when tracked C, C++ or Objective-C++ files differ from what clang-format 14
# makes of them under the house style (.clang-format); third_party/ keeps its authors' style.
# Apply it with:
#   git ls-files -- '*.cpp' '*.h' '*.mm' ':!third_party' | xargs clang-format-14 -i
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
format=$(command -v clang-format-14 || command -v clang-format)

unformatted=()
while IFS= read -r -d '' file; do
    if ! "$format" --dry-run --Werror "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
    fi
done < <(git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.mm' ':!third_party')

if [ ${#unformatted[@]} -gt 0 ]; then
    echo "check-format: ${#unformatted[@]} file(s) do not follow .clang-format:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "check-format: every file follows .clang-format"
