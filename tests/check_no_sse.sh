#!/usr/bin/env bash
# check_no_sse.sh OBJDUMP FILE...: disassembles our own objects and static libraries of
# the i386 build and fails on any SSE register or SSE-family instruction in them. The
# emulator runs SSE2 code without complaint, so this is the proof that the build for
# the toolkit without SSE2 has none.
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 OBJDUMP FILE..." >&2
    exit 2
fi
objdump=$1
shift
# CMake hands a target's object files over as one ;-separated argument.
IFS=';' read -r -a files <<<"$(IFS=';'; echo "$*")"

# Registers: xmm (SSE), ymm/zmm (AVX) and the mm registers that the SSE integer
# extensions (pshufw, pavgb, movntq...) work on. Instructions that name no such
# register: MXCSR access, cache control and fences (SSE, SSE2), fisttp (SSE3, the
# compiler's float-to-integer conversion when SSE3 is on).
registers='%[xyz]?mm[0-9]'
mnemonics='ldmxcsr|stmxcsr|sfence|lfence|mfence|clflush|movnti|movntq|maskmovq|prefetchnta|prefetcht[012]|fisttp[a-z]*'

listing=$(mktemp)
trap 'rm -f "$listing"' EXIT

status=0
instructions=0
for file in "${files[@]}"; do
    if [ ! -f "$file" ]; then
        echo "FAIL: $file does not exist"
        status=1
        continue
    fi
    "$objdump" -d --no-show-raw-insn "$file" >"$listing"
    # Instruction lines are "  address:<tab>mnemonic operands".
    count=$(grep -cE '^ *[0-9a-f]+:'$'\t' "$listing" || true)
    instructions=$((instructions + count))
    hits=$(grep -E '^ *[0-9a-f]+:'$'\t' "$listing" |
        grep -E "$registers|"$'\t'"($mnemonics)( |\$)" || true)
    if [ -n "$hits" ]; then
        echo "FAIL: $file has SSE code ($(printf '%s\n' "$hits" | wc -l) instructions), first ones:"
        printf '%s\n' "$hits" | head -n 10
        status=1
    else
        echo "ok: $file ($count instructions, no SSE)"
    fi
done

# An empty disassembly would pass the search above: demand real code.
if [ "$instructions" -eq 0 ]; then
    echo "FAIL: no instruction disassembled"
    status=1
fi
exit $status
