# Prints what zsh's completion offers for the command line $1, one word a line:
# an interactive zsh on a pseudo-terminal, with the completion functions of
# $COMPLETION_DIR, gets the line and a Tab, and tells each match it would add.
zmodload zsh/zpty
zpty shell zsh -f -i
zpty -w shell "PS1=''; fpath=(${(q)COMPLETION_DIR} \$fpath); autoload -U compinit; compinit -u -D"
# The matches come between \x01 and \x02, so that the shell's echo of what is
# typed here never passes for one; \x03 ends the list.
zpty -w shell 'compadd() {
  if (( ${@[(I)-[OAD]]} )); then builtin compadd "$@"; return; fi
  local -a matches; builtin compadd -A matches "$@"
  (( $#matches )) && print -rl -- $'\''\x01'\''${^matches}$'\''\x02'\''
}'
zpty -w shell 'comppostfuncs=(finished); finished() { print -r -- $'\''\x03'\''; exit }'
zpty -w shell 'bindkey "^I" complete-word'
zpty -w -n shell "$1"$'\t'
local line
while zpty -r shell line; do
  [[ $line == *$'\x03'* ]] && break
  [[ $line == *$'\x01'*$'\x02'* ]] && { line=${line#*$'\x01'}; print -r -- "${line%%$'\x02'*}"; }
done
zpty -d shell
