#!/bin/sh
# Runs a test program on a virtual X desktop as a user's session has it: a
# window manager (openbox) and a notification area (trayer).
exec xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    openbox >/dev/null 2>&1 &
    wm=$!
    trayer --SetDockType false --edge top --align right >/dev/null 2>&1 &
    tray=$!
    sleep 1.5
    "$0" "$@"
    status=$?
    kill $wm $tray 2>/dev/null
    exit $status' "$@"
