# bash completion for tijiao, git-tijiao and "git tijiao"

_tijiao() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  # Options come first; after the first other argument nothing is read.
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --) return ;;
      -*) ;;
      *) return ;;
    esac
  done
  COMPREPLY=($(compgen -W "-amend -S -author -h" -- "$cur"))
}
complete -F _tijiao tijiao git-tijiao

# git's own completion calls this for "git tijiao ...".
_git_tijiao() {
  __gitcomp "-amend -S -author -h"
}
