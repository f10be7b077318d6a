#!/usr/bin/env bash
# Debian's and AppStream's verdicts on the package: lintian reports no error,
# and the installed metadata validates.
set -euo pipefail
deb=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

# Everything lintian says is shown; only an error fails the test.
lintian --fail-on error --display-info "$deb"

dpkg-deb -x "$deb" "$root"
appstreamcli validate --no-net --explain \
    "$root/usr/share/metainfo/io.github.cfgvault.cfgvault.metainfo.xml"
echo "package lint: lintian and appstreamcli passed"
