#!/usr/bin/env bash
# Runs every benchmark of the build; each prints "name: value unit" lines.
set -euo pipefail
build=${1:-build}
dir="$build/bench"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
while read -r name; do
    [ -n "$name" ] || continue
    exe=$(find "$dir" -type f -name "$name" -perm -u+x | head -n 1)
    [ -n "$exe" ] || { echo "missing benchmark $name" >&2; exit 1; }
    CFGVAULT_HOME="$home/$name" QT_QPA_PLATFORM=offscreen "$exe"
done <"$dir/benchmarks.txt"
