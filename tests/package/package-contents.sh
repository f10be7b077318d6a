#!/usr/bin/env bash
# Unpacks the package into a temporary root and checks what it holds: its
# control fields, the two programs (run from there, headless), the desktop
# entry, the icons, the AppStream metadata, the manual page, the systemd user
# units, the shell completions and Debian's documents.
set -euo pipefail
deb=$1 version=$2
expect_contains() { # what text wanted
    [[ $2 == *"$3"* ]] || fail "$1 lacks '$3': $2"
}

source "$(dirname "$0")/unpacked-package.sh" "$deb"

[[ $(dpkg-deb -f "$deb" Package) == cfgvault ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Suggests) == "git, gnome-shell-extension-appindicator" ]] ||
    fail "Suggests: $(dpkg-deb -f "$deb" Suggests)"
[[ $(dpkg-deb -f "$deb" Version) == "$version"-* ]] || fail "version is not $version-*"
depends=$(dpkg-deb -f "$deb" Depends)
# Found by dpkg-shlibdeps in the executables, not listed by hand.
for library in libc6 libqt6core6 libqt6widgets6 libcurl4 libsqlite3-0 libqt6keychain1; do
    expect_contains Depends "$depends" "$library"
done
# Loaded at run time by QtKeychain, so listed by hand.
expect_contains Depends "$depends" libsecret-1-0

files=(
    usr/bin/cfgvault
    usr/bin/cfgvault-window
    usr/share/applications/io.github.cfgvault.cfgvault.desktop
    usr/share/icons/hicolor/scalable/apps/cfgvault.svg
    usr/share/metainfo/io.github.cfgvault.cfgvault.metainfo.xml
    usr/share/man/man1/cfgvault.1.gz
    usr/share/man/man1/cfgvault-window.1.gz
    usr/lib/systemd/user/cfgvault-backup.service
    usr/lib/systemd/user/cfgvault-backup.timer
    usr/lib/systemd/user/cfgvault.service
    usr/lib/systemd/system/cfgvault.service
    usr/share/doc/cfgvault/copyright
    usr/share/doc/cfgvault/changelog.Debian.gz
    usr/share/bash-completion/completions/cfgvault
    usr/share/zsh/vendor-completions/_cfgvault
    usr/share/fish/vendor_completions.d/cfgvault.fish
)
for size in 16 22 24 32 48 64 128 256; do
    files+=("usr/share/icons/hicolor/${size}x${size}/apps/cfgvault.png")
done
for file in "${files[@]}"; do
    [[ -e $root/$file ]] || fail "missing /$file"
done

# Each PNG is as wide and as high as its folder says (the IHDR chunk).
for size in 16 22 24 32 48 64 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/cfgvault.png
    [[ -f $png ]] || continue
    read -r -a header < <(od -An -tu1 -j16 -N8 "$png")
    width=$(((header[0] << 24) | (header[1] << 16) | (header[2] << 8) | header[3]))
    height=$(((header[4] << 24) | (header[5] << 16) | (header[6] << 8) | header[7]))
    [[ $width == "$size" && $height == "$size" ]] || fail "${size}x${size} icon is ${width}x${height}"
done

# Whole lines: each between two line ends.
desktop=$'\n'$(cat "$root/usr/share/applications/io.github.cfgvault.cfgvault.desktop")$'\n'
for line in Exec=cfgvault TryExec=cfgvault Icon=cfgvault "Categories=Network;" \
    StartupWMClass=cfgvault; do
    expect_contains "desktop entry" "$desktop" $'\n'"$line"$'\n'
done
metainfo=$(cat "$root/usr/share/metainfo/io.github.cfgvault.cfgvault.metainfo.xml")
expect_contains metainfo "$metainfo" "<release version=\"$version\""
expect_contains metainfo "$metainfo" "io.github.cfgvault.cfgvault.desktop"
# What the program is, wherever it is said in a line: all three kinds of device.
kinds="m0n0wall, pfSense and OPNsense"
expect_contains "AppStream summary" "$metainfo" "<summary>Back up and reboot $kinds firewalls</summary>"
expect_contains "package synopsis" "$(dpkg-deb -f "$deb" Description | head -n1)" "$kinds"
expect_contains "manual page NAME" "$(gzip -dc "$root/usr/share/man/man1/cfgvault.1.gz" |
    sed -n '/^\.SH NAME$/{n;p}')" "cfgvault \\- back up and reboot $kinds firewalls"
expect_contains "manual page" "$(gzip -dc "$root/usr/share/man/man1/cfgvault.1.gz")" \
    ".TH CFGVAULT 1 \"\" \"cfgvault $version\""
expect_contains changelog "$(gzip -dc "$root/usr/share/doc/cfgvault/changelog.Debian.gz")" \
    "cfgvault ($(dpkg-deb -f "$deb" Version))"
expect_contains service "$(cat "$root/usr/lib/systemd/user/cfgvault-backup.service")" \
    "ExecStart=/usr/bin/cfgvault backup --wait 600"
for unit in user system; do
    expect_contains "$unit service" "$(cat "$root/usr/lib/systemd/$unit/cfgvault.service")" \
        "ExecStart=/usr/bin/cfgvault service"
done

# The unpacked programs run from there, on a store of their own.
home=$root/home
mkdir -p "$home"
export CFGVAULT_HOME=$home
cfgvault=$root/usr/bin/cfgvault
[[ $("$cfgvault" --version) == "cfgvault $version" ]] || fail "--version: $("$cfgvault" --version)"
help=$("$cfgvault" --help)
for word in "Usage: cfgvault" "host add" "Exit status:"; do
    expect_contains --help "$help" "$word"
done
# The description lists exactly the commands the program has.
description=$(dpkg-deb -f "$deb" Description | tail -n +2 | sed 's/^ //' | tr '\n' ' ')
expect_contains description "$description" "$kinds firewall appliances"
listed=$(sed -nE 's/.*\(cfgvault ([^)]*)\).*/\1/p' <<<"$description" | sed 's/, /\n/g' | sort)
commands=$("$cfgvault" --help | sed -n '/^Commands:$/,/^$/p' | grep -E '^  [^ ]' |
    sed -E 's/^  //; s/  .*//' | sort)
[[ -n $commands && $listed == "$commands" ]] ||
    fail "the description lists the commands '$(tr '\n' ',' <<<"$listed")', the program has '$(tr '\n' ',' <<<"$commands")'"
[[ $("$cfgvault" hosts) == "Alias  Host  Status  Https  Reboot  Pinned  Kind" ]] || fail "hosts on an empty store"
echo secret | "$cfgvault" host add fw1 --host 127.0.0.1 --user admin --password-stdin ||
    fail "host add"
expect_contains hosts "$("$cfgvault" hosts)" "fw1    127.0.0.1  ON"

end_of_checks
echo "package contents: all checks passed"
