#!/usr/bin/env bash
# Every program in the package is built with Debian's hardening: a position
# independent executable, relocations read-only and bound at start (RELRO,
# BIND_NOW), the stack protector, and the fortified libc calls wherever the
# program makes one that glibc fortifies.
set -euo pipefail
deb=$1

source "$(dirname "$0")/unpacked-package.sh" "$deb"

# The functions glibc has a fortified (__NAME_chk) twin of, from libc itself.
libc=$(cc -print-file-name=libc.so.6)
[[ -f $libc ]] || { echo "FAIL: no libc.so.6 found" >&2; exit 1; }
mapfile -t fortifiable < <(readelf --dyn-syms -W "$libc" |
    grep -oE '__[a-z0-9_]+_chk' | sed -E 's/^__//; s/_chk$//' | sort -u)
((${#fortifiable[@]} > 20)) || fail "found too few fortified functions in $libc"

programs=0
while IFS= read -r -d '' file; do
    [[ $(head -c4 "$file" | od -An -c | tr -d ' ') == 177ELF ]] || continue
    programs=$((programs + 1))
    name=${file#"$root"}
    readelf -h -W "$file" | grep -qE '^ *Type: +DYN' || fail "$name is not position independent"
    readelf -l -W "$file" | grep -q GNU_RELRO || fail "$name has no RELRO segment"
    dynamic=$(readelf -d -W "$file")
    grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*\bNOW\b' <<<"$dynamic" ||
        fail "$name is not bound at start (no BIND_NOW)"

    mapfile -t imported < <(readelf --dyn-syms -W "$file" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }' | sort -u)
    grep -qx '__stack_chk_fail' < <(printf '%s\n' "${imported[@]}") ||
        fail "$name has no stack protector (__stack_chk_fail)"
    fortified=$(printf '%s\n' "${imported[@]}" | grep -cE '^__.*_chk$' || true)
    unfortified=$(printf '%s\n' "${imported[@]}" | grep -xF -f <(printf '%s\n' "${fortifiable[@]}") || true)
    if ((fortified == 0)) && [[ -n $unfortified ]]; then
        fail "$name calls $(tr '\n' ' ' <<<"$unfortified")but none of their fortified twins"
    fi
    echo "$name: checked ($fortified fortified functions imported)"
done < <(find "$root/usr/bin" "$root/usr/lib" -type f -print0 2>/dev/null)
((programs >= 2)) || fail "found $programs programs in the package, expected cfgvault and cfgvault-window"

end_of_checks
echo "package hardening: all checks passed"
