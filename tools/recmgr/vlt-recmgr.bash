# Bash completion for vlt-recmgr: its options, files for --socket and groups for
# --allow-group. Installed as share/bash-completion/completions/vlt-recmgr, where
# bash-completion loads it when vlt-recmgr is first completed; it can also be sourced by hand.

_vlt_recmgr() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  case "$prev" in
    --socket | -s)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return 0
      ;;
    --allow-group | -g)
      mapfile -t COMPREPLY < <(compgen -g -- "$cur")
      return 0
      ;;
    --max-clients | -m | --max-per-user | -u | --idle-timeout | -i | --cache-limit | -c)
      return 0  # a number
      ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W "--socket --daemon --foreground --allow-group --max-clients
    --max-per-user --idle-timeout --cache-limit --help --version" -- "$cur")
  return 0
}
complete -F _vlt_recmgr vlt-recmgr
