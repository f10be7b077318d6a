#!/usr/bin/env bash
# The systemd user units as the user's manager reads them, and the sandbox of
# the backup service: systemd-analyze verifies the units and rates the
# service's exposure, and the packaged program runs as the service's
# MemoryDenyWriteExecute= lets it (no memory both writable and executable).
# A part whose tool this machine lacks is skipped with a message; the test
# counts as skipped (77) when both are.
set -euo pipefail
deb=$1 without_write_execute=$2
skipped=0

source "$(dirname "$0")/unpacked-package.sh" "$deb"
units=$root/usr/lib/systemd/user
service=$units/cfgvault-backup.service

# What a user manager can apply, each named as the unit must have it.
for line in NoNewPrivileges=yes PrivateTmp=yes ProtectSystem=strict ReadWritePaths=%h \
    "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK" LockPersonality=yes \
    MemoryDenyWriteExecute=yes RestrictRealtime=yes SystemCallArchitectures=native \
    RestrictNamespaces=yes RestrictSUIDSGID=yes PrivateUsers=yes UMask=0077; do
    grep -qxF "$line" "$service" || fail "the service lacks $line"
done

# The system's scheduler runs as an account of its own, its store in the state folder.
system_service=$root/usr/lib/systemd/system/cfgvault.service
for line in DynamicUser=yes StateDirectory=cfgvault Environment=CFGVAULT_HOME=%S/cfgvault \
    NoNewPrivileges=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes \
    MemoryDenyWriteExecute=yes CapabilityBoundingSet= UMask=0077; do
    grep -qxF "$line" "$system_service" || fail "the system service lacks $line"
done
grep -qxF "ExecStart=/usr/bin/cfgvault service" "$units/cfgvault.service" ||
    fail "the user's scheduler does not run cfgvault service"

if command -v systemd-analyze >/dev/null; then
    # A private runtime folder for the offline manager; the program and the
    # manual page the units name, from the unpacked package.
    export XDG_RUNTIME_DIR=$root/run MANPATH=$root/usr/share/man
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
    check=$root/check
    mkdir -p "$check/user" "$check/system"
    for unit in cfgvault-backup.service cfgvault.service; do
        sed "s#^ExecStart=/usr/bin/#ExecStart=$root/usr/bin/#" "$units/$unit" >"$check/user/$unit"
    done
    cp "$units/cfgvault-backup.timer" "$check/user/"
    sed "s#^ExecStart=/usr/bin/#ExecStart=$root/usr/bin/#" "$system_service" \
        >"$check/system/cfgvault.service"
    # The manual page the units name is looked for only where man is installed.
    man_check=yes
    command -v man >/dev/null || man_check=no
    # An unknown or unparsable setting is only a warning to verify: any word
    # about the units fails.
    verdict=$(systemd-analyze verify --user --man=$man_check \
        "$check/user/cfgvault-backup.service" "$check/user/cfgvault-backup.timer" \
        "$check/user/cfgvault.service" 2>&1) ||
        fail "systemd-analyze verify finds fault with the user units: $verdict"
    if grep -q 'cfgvault' <<<"$verdict"; then
        fail "systemd-analyze verify warns about the user units: $verdict"
    fi
    verdict=$(systemd-analyze verify --man=$man_check "$check/system/cfgvault.service" 2>&1) ||
        fail "systemd-analyze verify finds fault with the system unit: $verdict"
    if grep -q 'cfgvault' <<<"$verdict"; then
        fail "systemd-analyze verify warns about the system unit: $verdict"
    fi
    # A unit without a sandbox is rated 9.8 ("UNSAFE"); these must stay below 5,
    # the system's one (an account of its own, no capability) below 2.
    for unit in cfgvault-backup.service cfgvault.service; do
        systemd-analyze security --user --offline=yes --threshold=50 "$check/user/$unit" |
            tail -n 1 || fail "the exposure of $unit is above 5.0"
    done
    systemd-analyze security --offline=yes --threshold=20 "$check/system/cfgvault.service" |
        tail -n 1 || fail "the exposure of the system's cfgvault.service is above 2.0"
else
    echo "SKIP: systemd-analyze is not installed (package systemd): units not verified"
    skipped=$((skipped + 1))
fi

# The commands the service runs, under the kernel's refusal of writable and
# executable memory: a store, a host, a backup attempt through libcurl and
# OpenSSL (to a closed port of this machine), the history, the log.
export CFGVAULT_HOME=$root/home
mkdir "$CFGVAULT_HOME"
restricted() { "$without_write_execute" "$root/usr/bin/cfgvault" "$@"; }
if restricted --version >/dev/null; then
    echo secret | restricted host add fw1 --host 127.0.0.1:1 --https --user admin --password-stdin ||
        fail "host add without writable executable memory"
    mkdir "$root/backups"
    restricted set store-folder "$root/backups" || fail "set without writable executable memory"
    status=0
    restricted backup || status=$?
    # 1: the host failed, as it must at a closed port; anything else is a crash or worse.
    ((status == 1)) || fail "backup without writable executable memory ended with $status, not 1"
    restricted hosts >/dev/null || fail "hosts without writable executable memory"
    restricted log >/dev/null || fail "log without writable executable memory"
else
    status=$?
    if ((status == 77)); then
        echo "SKIP: this kernel cannot refuse writable executable memory (PR_SET_MDWE, Linux 6.3)"
        skipped=$((skipped + 1))
    else
        fail "cfgvault --version without writable executable memory ended with $status"
    fi
fi

end_of_checks
((skipped < 2)) || exit 77
echo "package service: all checks passed"
