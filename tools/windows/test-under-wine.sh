#!/usr/bin/env bash
# The Windows build's tests under Wine:
#   tools/windows/test-under-wine.sh [WINDOWS_BUILD_DIR [LINUX_BUILD_DIR]]
# 1. the Windows platform layer's QtTest program;
# 2. cfgvault.exe's backup and reboot against the Linux-side test device server
#    on 127.0.0.1, beside the Linux build's cfgvault, and HTTPS through the TLS
#    libraries the programs carry (wine_command_tests);
# 3. the window started once in Xvfb through cfgvault.exe, with a host's
#    History window asked for by an alias outside the ANSI code page; the
#    titles read with xdotool.
# Verification against an authority is tested on the Linux build: Windows'
# certificate store is Wine's here.
set -euo pipefail
cd "$(dirname "$0")/../.."
windows=$(realpath "${1:-build-windows}")
linux=$(realpath "${2:-build}")
bundle=$(ls -d "$windows"/cfgvault-*-windows-x64 | head -1)
[ -x "$bundle/cfgvault.exe" ] || { echo "no Windows bundle in $windows (make windows)" >&2; exit 2; }

export WINEPREFIX=$windows/wine WINEDEBUG=-all WINEARCH=win64
# Wine's own dialogs (Mono, Gecko) would wait for a click.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null 2>&1
    wineserver -w
fi
work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
failed=0

echo "== the platform layer (QtTest)"
# Beside the bundle's DLLs, with Qt's test library, which the bundle leaves out.
# QtTest writes to the Windows console only through a file it is given.
sdk=${CFGVAULT_WINDOWS_SDK:?CFGVAULT_WINDOWS_SDK names the Windows libraries}
tests=$work/tests
cp -r "$bundle" "$tests"
cp "$windows/tests/windows/windows_platform_tests.exe" "$sdk/qt6-mingw/bin/Qt6Test.dll" "$tests/"
mkdir -p "$work/platform"
if ! CFGVAULT_HOME="Z:$work/platform" timeout 300 wine "$tests/windows_platform_tests.exe" \
    -o "Z:$work/platform.txt,txt"; then
    failed=1
fi
cat "$work/platform.txt"

echo "== the commands against the test device"
cmake --build "$linux" --target wine_command_tests cfgvault >/dev/null
if ! CFGVAULT_WINDOWS_BUNDLE=$bundle timeout 600 "$linux/tests/windows/wine_command_tests"; then
    failed=1
fi

echo "== the window"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 2
# Started as a user would start it from a console, through cfgvault.exe, which
# hands the window its arguments: one names a host outside the ANSI code page,
# whose History window must open beside the main one.
alias=Бюро
printf 'pw\n' | CFGVAULT_HOME=$work/window "$linux/cfgvault" host add "$alias" --host 192.0.2.1 \
    --user admin --password-stdin --status OFF >/dev/null 2>&1
DISPLAY=$display LC_ALL=C.UTF-8 CFGVAULT_HOME="Z:$work/window" \
    wine "$bundle/cfgvault.exe" --show "history:$alias" &
title="" history=""
for _ in $(seq 60); do
    id=$(DISPLAY=$display xdotool search --onlyvisible --name '^cfgvault' 2>/dev/null | head -1 || true)
    found=$(DISPLAY=$display xdotool search --onlyvisible --name "^History of $alias\$" 2>/dev/null |
        head -1 || true)
    if [ -n "$id" ] && [ -n "$found" ]; then
        title=$(DISPLAY=$display xdotool getwindowname "$id")
        history=$(DISPLAY=$display xdotool getwindowname "$found")
        break
    fi
    sleep 1
done
if [ -n "${CFGVAULT_WINDOW_SCREENSHOT:-}" ] && [ -n "$title" ]; then
    sleep 2
    DISPLAY=$display import -window root "$CFGVAULT_WINDOW_SCREENSHOT"
fi
echo "window title: ${title:-(none)}"
echo "history window title: ${history:-(none)}"
case "$title" in
cfgvault*) ;;
*) failed=1 ;;
esac
[ "$history" = "History of $alias" ] || failed=1
wineserver -k 2>/dev/null || true

[ $failed -eq 0 ] && echo "Windows tests passed" || echo "Windows tests FAILED" >&2
exit $failed
