#!/usr/bin/env bash
# The shell completions as installed by the package, in bash (loaded by
# bash-completion from the package's folder), zsh (typed into an interactive
# shell on a pseudo-terminal) and fish: each offers the same words for the
# same command lines, with aliases from "cfgvault hosts --json" of a real store
# and version ids from "cfgvault history --json" of a real history, which the
# program $2 keeps.
set -euo pipefail
export LC_ALL=C
deb=$1
keep_versions=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$(dirname "$0")/unpacked-package.sh" "$deb"

export PATH=$root/usr/bin:$PATH
export CFGVAULT_HOME=$root/home
mkdir -p "$CFGVAULT_HOME" "$root/files/backups" "$root/store"
for alias in fw1 "fw two" 'fw"3'; do
    echo secret | cfgvault host add "$alias" --host 127.0.0.1 --user admin --password-stdin
done
touch "$root/files/set.cvx"
cfgvault set store-folder "$root/store"
"$keep_versions" "$root/store" fw1 "fw two"
cd "$root/files"
# The version ids "cfgvault history" shows, sorted, apart by "|".
ids() {
    cfgvault history "$1" | awk 'NR > 1 { print $1 }' | sort | paste -sd'|'
}
first_id=$(ids fw1 | cut -d'|' -f1)
if [[ -z $first_id || $(ids fw1) == "$(ids "fw two")" ]]; then
    echo "no versions kept" >&2
    exit 1
fi

# Each case: the command line up to the cursor, and the words offered, sorted,
# apart by "|". Aliases with a space or a quote come escaped from bash and zsh,
# which put them into the line as they are offered, and plain from fish, which
# escapes them itself.
cases=(
    "cfgvault |backup|diff|export|history|host|hosts|import|log|reboot|restore|service|set|settings|status"
    "cfgvault -|--help|--version|-h|-v"
    "cfgvault host |add|edit|remove|trust"
    "cfgvault host add --st|--status"
    "cfgvault host add fw3 --status |OFF|ON"
    "cfgvault host edit fw1 --kind |m0n0wall|opnsense|pfsense"
    "cfgvault host edit fw1 --https --no|--no-reboot"
    "cfgvault backup |fw1|fw\\ two|fw\\\"3"
    "cfgvault reboot --wait 5 fw|fw1|fw\\ two|fw\\\"3"
    "cfgvault host remove |fw1|fw\\ two|fw\\\"3"
    "cfgvault history |fw1|fw\\ two|fw\\\"3|push|token"
    "cfgvault history p|push"
    "cfgvault history fw|fw1|fw\\ two|fw\\\"3"
    "cfgvault history token -|--help|--token-stdin|-h"
    "cfgvault history push -|--help|-h"
    "cfgvault history fw1 -|--help|--json|-h"
    "cfgvault host remove fw1 --|--help"
    "cfgvault host trust |fw1|fw\\ two|fw\\\"3"
    "cfgvault export s|set.cvx"
    "cfgvault log -|--help|-h|-n"
    "cfgvault status -|--help|--json|--max-age|-h"
    "cfgvault diff |fw1|fw\\ two|fw\\\"3"
    "cfgvault diff fw1 |$(ids fw1)"
    "cfgvault diff fw\\ two |$(ids "fw two")"
    "cfgvault diff fw1 $first_id |$(ids fw1)"
    "cfgvault restore |fw1|fw\\ two|fw\\\"3"
    "cfgvault restore fw1 |$(ids fw1)"
    "cfgvault set |attempt-deadline|backup.days|backup.retries|backup.schedule|backup.time|date-format|history|history.remote|history.ssh-key|history.user|hooks.change|hooks.failure|hooks.run|hosts-at-once|keep-days|logging|notify.changes|proxy|reboot.days|reboot.retries|reboot.schedule|reboot.time|secrets|start-minimized|start-with-session|store-folder|time-format"
    "cfgvault set logging |off|on"
    "cfgvault set backup.days |every-day|fri|mon|sat|sun|thu|tue|wed"
    "cfgvault set reboot.retries 1|10|11|12|13|14|15"
    "cfgvault set proxy |none|system"
    "cfgvault set secrets |keyring|store"
)

check() { # shell, line, expected, actual
    if [[ $3 != "$4" ]]; then
        fail "$1: '$2' offers '$4', expected '$3'"
    fi
}
expected() { # a case less its command line, sorted as the shells' words are
    tr '|' '\n' <<<"${1#*|}" | sed "$2" | sort | paste -sd'|'
}

# bash: bash-completion finds the script through XDG_DATA_DIRS, as it finds
# /usr/share/bash-completion/completions/cfgvault.
for entry in "${cases[@]}"; do
    line=${entry%%|*}
    actual=$(XDG_DATA_DIRS=$root/usr/share bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion
        __load_completion cfgvault
        read -r -a parts <<<"$1"
        COMP_WORDS=()
        for part in "${parts[@]}"; do # "fw\ two" one word, as bash splits the line
            if ((${#COMP_WORDS[@]} > 0)) && [[ ${COMP_WORDS[-1]} == *\\ ]]; then
                COMP_WORDS[-1]+=" $part"
            else
                COMP_WORDS+=("$part")
            fi
        done
        [[ $1 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE=$1
        COMP_POINT=${#1}
        _cfgvault cfgvault "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd"|"' bash "$line")
    check bash "$line" "$(expected "$entry" "")" "$actual"
done

# zsh: an interactive shell on a pseudo-terminal completes the line.
for entry in "${cases[@]}"; do
    line=${entry%%|*}
    actual=$(COMPLETION_DIR=$root/usr/share/zsh/vendor-completions \
        timeout 30 zsh -f "$here/zsh-complete.zsh" "$line" | sort | paste -sd"|")
    check zsh "$line" "$(expected "$entry" "")" "$actual"
done

# fish: "complete -C" tells what the line would be offered.
for entry in "${cases[@]}"; do
    line=${entry%%|*}
    actual=$(fish --no-config -c '
        set -p fish_complete_path $argv[1]
        complete -C"$argv[2]" | string replace -r "\t.*" "" | sort | string join "|"
        true' \
        "$root/usr/share/fish/vendor_completions.d" "$line")
    check fish "$line" "$(expected "$entry" 's/\\\([ "]\)/\1/g')" "$actual"
done

end_of_checks
echo "package completions: ${#cases[@]} command lines in bash, zsh and fish"
