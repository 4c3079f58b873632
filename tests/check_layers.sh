#!/usr/bin/env bash
# check_layers.sh [SOURCE_DIR]: fails when a source of ours includes a folder its layer may
# not, naming the file, the line and the rule. The exports of cmake/layer_includes.cmake
# refuse most such includes at compile time already; this says which rule was broken, and
# keeps the rules that linking alone does not hold (cli/sinks links cli/options, which
# hands on link/, yet never includes the link itself).
set -euo pipefail

root=${1:-$(dirname "${BASH_SOURCE[0]}")/..}
cd "$root"

# zemra-cli's folders, lowest first (cli/CMakeLists.txt): each includes itself and the
# folders before it, but for the rules of `never`. "cli" is main.cpp on top.
cli_order=(cli/common cli/observe cli/profiles cli/options cli/line cli/report cli/sinks cli/monitor
    cli/commands cli)

# What each folder includes of ours besides itself and the cli folders before it: a folder,
# or one header of it.
declare -A outside=(
    [device]=""
    [link]="device"
    [plot]=""
    [i18n]=""
    [app]="device link"
    [sim/speedline]=""
    [sim]="sim/speedline device i18n link/crc16.h"
    [cli/common]="device"
    [cli/observe]="device"
    [cli/profiles]="link/modbus_decode.h link/modbus_text.h"
    [cli/options]="device link"
    [cli/line]="device link"
    [cli/report]="plot"
    [cli/sinks]="device"
    [cli/monitor]="device link"
    [cli/commands]="device link"
    [cli]="device i18n"
)

# Includes that a layer must never make, with the reason: some the cli order would allow,
# the others said for what they keep. "*" is any layer but the one included.
declare -A never=(
    [* app]="nothing below the window includes it"
    [sim cli]="the simulator is no part of zemra-cli"
    [sim/speedline cli]="the simulator is no part of zemra-cli"
    [cli/sinks cli/line]="the outputs take observations, never the line"
    [cli/sinks link]="the outputs take observations, never the link"
    [cli/report cli/line]="a report is made from a CSV, without a line"
    [cli/report cli/options]="a report is made from a CSV, without the command line"
    [cli/report link]="a report is made from a CSV, without the link"
)

# Folders whose own headers are still included by name alone ("frames.h"); everywhere else
# an include of ours names its folder.
bare_own=(device plot)

# Headers the build generates, which are no folder of ours.
generated='^(zemra_version\.h|ui_[a-z_]+\.h)$'

in_list() {
    local item=$1
    shift
    local x
    for x in "$@"; do
        [ "$x" = "$item" ] && return 0
    done
    return 1
}

# The layer of a path: its folder when that is one of the table's, else empty.
layer_of() {
    local dir=${1%/*}
    [[ $1 == */* && -v outside[$dir] ]] && echo "$dir" || echo ""
}

# The cli folders that `from` may include: itself and those before it.
cli_below() {
    local from=$1 folder
    for folder in "${cli_order[@]}"; do
        echo "$folder"
        [ "$folder" = "$from" ] && return
    done
}

failures=0
checked=0
fail() {
    echo "$1:$2: #include \"$3\": $4"
    failures=$((failures + 1))
}

# check FILE LINE INCLUDE: the include against the rules of FILE's layer.
check() {
    local file=$1 line=$2 include=$3 from to
    from=$(layer_of "$file")
    if [[ $include != */* ]]; then
        [[ $include =~ $generated ]] && return
        if in_list "$from" "${bare_own[@]}" && [ -f "$from/$include" ]; then
            return
        fi
        fail "$file" "$line" "$include" "an include of ours names its folder (\"$from/$include\")"
        return
    fi
    to=${include%/*}
    if [ -z "$(layer_of "$include")" ]; then
        fail "$file" "$line" "$include" "$to is no folder of ours"
        return
    fi
    [ "$to" = "$from" ] && return
    local top=${to%%/*}
    local reason=${never["$from $to"]:-${never["$from $top"]:-${never["* $top"]:-}}}
    if [ -n "$reason" ]; then
        fail "$file" "$line" "$include" "$from never includes $to: $reason"
        return
    fi
    local allowed=(${outside[$from]})
    if [[ $from == cli* ]]; then
        mapfile -t -O "${#allowed[@]}" allowed < <(cli_below "$from")
    fi
    if in_list "$to" "${allowed[@]}" || in_list "$include" "${allowed[@]}"; then
        return
    fi
    local shown=() folder
    for folder in "${allowed[@]}"; do
        [ "$folder" != "$from" ] && [ -z "${never["$from $folder"]:-}" ] && shown+=("$folder")
    done
    local list=""
    [ ${#shown[@]} -gt 0 ] && list=$(printf ', %s' "${shown[@]}")
    fail "$file" "$line" "$include" "$from includes of ours only itself$list"
}

while IFS= read -r file; do
    checked=$((checked + 1))
    if [ -z "$(layer_of "$file")" ]; then
        echo "$file: in ${file%/*}, a folder of no layer: add it to tests/check_layers.sh"
        failures=$((failures + 1))
        continue
    fi
    while IFS=: read -r line text; do
        [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
        check "$file" "$line" "${BASH_REMATCH[1]}"
    done < <(grep -n 'include' "$file" || true)
done < <(find device link plot i18n app sim cli -type f \( -name '*.h' -o -name '*.cpp' \) |
    sort)

# A check that read nothing would pass on anything.
if [ "$checked" -lt 50 ]; then
    echo "$0: only $checked sources found under $PWD: is it the source tree?" >&2
    exit 1
fi
if [ "$failures" -gt 0 ]; then
    echo "$failures include(s) across the layers, out of $checked sources"
    exit 1
fi
echo "layers hold: $checked sources"
