#!/usr/bin/env bash
# Installs the Debian packages cfgvault needs to build and test, only when
# some are missing. Runs apt-get through sudo when not root.
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libqt6svg6
    libsqlite3-dev libcurl4-openssl-dev libssl-dev openssl libgit2-dev qtkeychain-qt6-dev
    libgtest-dev libgmock-dev libbenchmark-dev git
    xvfb xauth trayer xdotool openbox x11-utils faketime
    dbus dbus-daemon gnome-keyring libsecret-tools
    binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
    dpkg-dev librsvg2-bin lintian appstream desktop-file-utils bash-completion zsh fish
)
# The Windows build (`make windows`): the mingw-w64 cross compiler, and Wine
# and zip for its tests and its archive.
if [ -n "${CFGVAULT_WINDOWS:-}" ]; then
    packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine zip)
fi
if [ -n "${CFGVAULT_EXTRA_PACKAGES:-}" ]; then
    read -r -a extra <<<"$CFGVAULT_EXTRA_PACKAGES"
    packages+=("${extra[@]}")
fi
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
