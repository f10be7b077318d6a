#!/usr/bin/env bash
# Debian's and AppStream's verdicts on the package: lintian reports no error
# and, at any level, nothing about hardening (the programs are built with
# dpkg-buildflags' hardening=+all); the installed metadata and desktop entry
# validate.
set -euo pipefail
deb=$1

# Everything lintian says is shown; an error, or any hardening tag, fails.
report=$(lintian --fail-on error --display-info "$deb") || {
    echo "$report"
    echo "FAIL: lintian reports an error" >&2
    exit 1
}
echo "$report"
if grep -E '^[EWIP]: .*hardening-' <<<"$report"; then
    echo "FAIL: lintian finds a program built without hardening" >&2
    exit 1
fi

source "$(dirname "$0")/unpacked-package.sh" "$deb"
appstreamcli validate --no-net --explain \
    "$root/usr/share/metainfo/io.github.cfgvault.cfgvault.metainfo.xml"
desktop-file-validate "$root/usr/share/applications/io.github.cfgvault.cfgvault.desktop"
echo "package lint: lintian, appstreamcli and desktop-file-validate passed"
