# Sourced by the package checks with the package file as its argument: the
# package unpacked into a temporary root that goes on exit, and failures
# counted (fail) so that one run reports them all (end_of_checks).
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
end_of_checks() {
    if ((failures > 0)); then
        echo "$failures failed" >&2
        exit 1
    fi
}
dpkg-deb -x "$1" "$root"
