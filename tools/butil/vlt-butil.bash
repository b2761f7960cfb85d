# Bash completion for vlt-butil: the commands, each command's options, the values some options
# take, and files for the rest. Installed as share/bash-completion/completions/vlt-butil, where
# bash-completion loads it when vlt-butil is first completed; it can also be sourced by hand.

_vlt_butil() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  local commands="create load stat save index dsc check"
  if ((COMP_CWORD == 1)); then
    [[ $cur == -* ]] && commands="--help --version"
    mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
    return 0
  fi
  local command=${COMP_WORDS[1]}
  local csv="--field --view --dsc --header --delimiter --encoding"
  local options
  case "$command" in
    create) options="--record-length --page-size --variable --compress --acs --key --force" ;;
    load) options="--csv --force $csv" ;;
    save) options="--key --csv --sqlite --force $csv" ;;
    dsc) options="--key --typed" ;;
    check) options="--typed-fields" ;;
    stat | index) options="" ;;
    *) return 0 ;;
  esac
  # Options end at --; after it every word is a file.
  local i
  for ((i = 2; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return 0
    fi
  done
  case "$prev" in
    --dsc)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return 0
      ;;
    --encoding)
      mapfile -t COMPREPLY < <(compgen -W "UTF-8 ISO-8859-1 ISO-8859-15 CP1252 CP850 CP437" -- "$cur")
      return 0
      ;;
    --acs | -a | --record-length | -r | --page-size | -p | --key | -k | --field | --view | --delimiter)
      return 0  # a number, a specification or a name: nothing to offer
      ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options --help" -- "$cur")
    return 0
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  return 0
}
complete -F _vlt_butil vlt-butil
