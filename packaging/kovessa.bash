# bash completion for kovessa: commands, their options, and file or directory arguments (the
# stored names that test and extract take after the container are not completed).
_kovessa() {
  local cur prev command word i
  COMPREPLY=()
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}

  command=""
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      info|test|extract|pack|name-key|help) command=$word; break ;;
    esac
  done

  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "info test extract pack name-key help --help --version -V" -- "$cur"))
    return
  fi
  if [[ $command == help ]]; then
    COMPREPLY=($(compgen -W "info test extract pack name-key" -- "$cur"))
    return
  fi

  # Arguments of options.
  case $prev in
    -o|--output)
      if [[ $command == extract ]]; then
        COMPREPLY=($(compgen -d -- "$cur"))
      else
        COMPREPLY=($(compgen -f -- "$cur"))
      fi
      compopt -o filenames 2>/dev/null
      return ;;
    --key-file|--stub)
      COMPREPLY=($(compgen -f -- "$cur"))
      compopt -o filenames 2>/dev/null
      return ;;
    --overwrite)
      COMPREPLY=($(compgen -W "ask yes no" -- "$cur"))
      return ;;
    --key-length)
      COMPREPLY=($(compgen -W "$(echo {1..16})" -- "$cur"))
      return ;;
    -j|--jobs)
      COMPREPLY=($(compgen -W "$(echo {1..8})" -- "$cur"))
      return ;;
    --name-key)
      COMPREPLY=($(compgen -W "auto" -- "$cur"))
      return ;;
    -k|--key|--title)
      return ;;
  esac

  if [[ $cur == -* ]]; then
    local options
    case $command in
      info) options="--json --name-key --help" ;;
      test) options="-k --key --key-file --name-key -j --jobs -q --quiet --help" ;;
      extract) options="-o --output -p --to-stdout -k --key --key-file --overwrite --short-names --keep-list --no-verify --name-key -j --jobs -q --quiet --help" ;;
      pack) options="-o --output -k --key --key-file --overwrite --title --compress --no-compress --key-length --name-key --stub -j --jobs -q --quiet --help" ;;
      name-key) options="-k --key --key-file --name-key --help" ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi

  # Containers and files to pack.
  COMPREPLY=($(compgen -f -- "$cur"))
  compopt -o filenames 2>/dev/null
}
complete -F _kovessa kovessa
