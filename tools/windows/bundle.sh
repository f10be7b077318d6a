#!/usr/bin/env bash
# Gathers the Windows build into a folder that runs as it is, and a .zip of it:
#   tools/windows/bundle.sh BUILD_DIR SDK_DIR VERSION
# The programs, the DLLs they load (found from their import tables, delayed
# ones included, so that nothing unused is shipped), Qt's platform plugin and
# style, and the mingw-w64 runtime, all stripped. The TLS libraries stay as
# the SDK has them (stripped there): the programs carry the same bytes in
# their resources. Writes BUILD_DIR/cfgvault-VERSION-windows-x64/ and
# BUILD_DIR/cfgvault-VERSION-windows-x64.zip.
set -euo pipefail
build=$1 sdk=$2 version=$3
triplet=x86_64-w64-mingw32
name=cfgvault-$version-windows-x64
out=$build/$name
rm -rf "$out" "$out.zip"
mkdir -p "$out/platforms" "$out/styles"

# Where a DLL named in an import table may come from: the SDK's prefixes and
# the compiler's runtime. Windows' own DLLs are found in none and stay out.
search=("$sdk/qt6-mingw/bin" "$sdk/prefix/bin" "$sdk/prefix-openssl/bin" "$sdk/prefix-curl/bin"
    "$sdk/prefix-libgit2/bin")
for runtime in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    search+=("$(dirname "$($triplet-g++-posix -print-file-name=$runtime)")")
done

find_dll() {
    local dir
    for dir in "${search[@]}"; do
        if [ -f "$dir/$1" ]; then
            echo "$dir/$1"
            return
        fi
    done
}

cp "$build/cfgvault.exe" "$build/cfgvault-window.exe" "$out/"
cp "$sdk/qt6-mingw/plugins/platforms/qwindows.dll" "$out/platforms/"
cp "$sdk/qt6-mingw/plugins/styles/qwindowsvistastyle.dll" "$out/styles/"

# Each file's imports, until no new DLL turns up. The DLLs the programs load
# at their first use are in no import table: the build's delay-load import
# libraries name them (cmake/WindowsBuild.cmake).
queue=("$out"/*.exe "$out/platforms/qwindows.dll" "$out/styles/qwindowsvistastyle.dll")
declare -A seen=()
take() { # DLL_NAME
    local key=${1,,} found
    [ -n "${seen[$key]:-}" ] && return
    seen[$key]=1
    found=$(find_dll "$1")
    [ -z "$found" ] && return
    cp "$found" "$out/"
    queue+=("$out/$1")
}
for def in "$build"/delay-load/*.def; do
    take "$(sed -n 's/^LIBRARY "\(.*\)"$/\1/p' "$def")"
done
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r dll; do
        take "$dll"
    done < <($triplet-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
done

project=$(cd "$(dirname "$0")/../.." && pwd)
carried=$(sed -n 's/^ *{u"[A-Z0-9]*", "\([^"]*\)"},$/\1/p' "$project/src/resources/TlsLibraries.h")
for file in "$out"/*.exe "$out"/*.dll "$out"/platforms/*.dll "$out"/styles/*.dll; do
    grep -qxF "$(basename "$file")" <<<"$carried" || $triplet-strip --strip-unneeded "$file"
done
(cd "$build" && zip -qr -X "$name.zip" "$name")
echo "$out"
echo "$out.zip"
