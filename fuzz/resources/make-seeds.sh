#!/usr/bin/env bash
# Builds small PE files with resources into a seed folder for resource_fuzzer,
# with the mingw-w64 resource compiler and linker (32-bit and 64-bit layouts).
# Usage: make-seeds.sh SEED_DIR
set -euo pipefail
out=${1:?seed folder}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'crypto library bytes' >lib.bin
printf 'tls library bytes, a little longer' >ssl.bin
printf 'de' >de.bin
printf 'en' >en.bin
cat >full.rc <<'RC'
LANGUAGE 0x09, 0x01
LIBEAY32DLL DLLFILE "lib.bin"
SSLEAY32DLL DLLFILE "ssl.bin"
7 300 "lib.bin"
LANGUAGE 0x07, 0x01
MULTI DLLFILE "de.bin"
LANGUAGE 0x09, 0x01
MULTI DLLFILE "en.bin"
RC
cat >one.rc <<'RC'
SSLEAY32DLL DLLFILE "ssl.bin"
RC
for arch in i686 x86_64; do
    for rc in full one; do
        "$arch-w64-mingw32-windres" --preprocessor=cat -i "$rc.rc" -o "$rc.o"
        "$arch-w64-mingw32-ld" -e 0 -o "$out/$rc-$arch.exe" "$rc.o"
    done
done
