#!/usr/bin/env bash
# Writes an import library that loads a DLL at the first call into it rather
# than when the program starts (a delay-load import library):
#   tools/windows/delay-import-lib.sh DLL OUTPUT.a
# The exports are read from the DLL itself, so any build of it serves. Only
# functions can be imported this way; the libraries it is used for export no
# data that the program reads.
set -euo pipefail
dll=$1 out=$2
triplet=x86_64-w64-mingw32
name=$(basename "$dll")
def=${out%.a}.def
{
    echo "LIBRARY \"$name\""
    echo "EXPORTS"
    $triplet-objdump -p "$dll" |
        sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s*\[\s*[0-9]*\] //p'
} >"$def"
grep -q -v -e '^LIBRARY' -e '^EXPORTS' "$def" || { echo "$dll exports nothing" >&2; exit 1; }
$triplet-dlltool --input-def "$def" --dllname "$name" --output-delaylib "$out"
