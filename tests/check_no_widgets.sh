#!/usr/bin/env bash
# check_no_widgets.sh OBJDUMP PROGRAM: fails when PROGRAM needs the toolkit's GUI or widgets
# libraries. zemra-cli runs over ssh and on PCs without a display; a widget that creeps in
# through a library would make it load them and fail where no X libraries are installed.
# OBJDUMP is the build's objdump (a cross one reads the i386 program too); readelf or the
# host's objdump stand in when it is not given.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 OBJDUMP PROGRAM" >&2
    exit 2
fi
objdump=$1
program=$2

if [ -n "$objdump" ] && command -v "$objdump" >/dev/null; then
    needed=$("$objdump" -p "$program" | awk '$1 == "NEEDED" { print $2 }')
elif command -v readelf >/dev/null; then
    needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
elif command -v objdump >/dev/null; then
    needed=$(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }')
else
    echo "$0: neither objdump nor readelf found (binutils)" >&2
    exit 1
fi

# A program that needs nothing was not read: the check would pass on anything.
if ! grep -q '^libQt5Core' <<<"$needed"; then
    echo "$0: no libQt5Core among the libraries of $program: was it read?" >&2
    echo "$needed" >&2
    exit 1
fi
if grep -E '^libQt5(Gui|Widgets)' <<<"$needed"; then
    echo "$program needs the toolkit's GUI libraries (above); it must link no widgets" >&2
    exit 1
fi
echo "$program needs:" $needed
