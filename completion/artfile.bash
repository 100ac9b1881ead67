# Bash completion for artfile: its commands, the options before and after a
# command, the values of --format, and file names where a path goes (after
# --file and for import's CSV file). Plain bash: it needs none of the
# bash-completion package's helpers, so it also works when sourced alone.

_artfile() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  # Bash splits "--format=js" at the "=": complete the value after it.
  if [[ $cur == = ]]; then
    cur=""
  elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi

  local commands="create import export stat dump copy-to-shared copy-from-shared help"
  local global_options="--file --local --help -h --version"

  # The command is the first word that is no option and no option's value.
  local i command=""
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --file)
        # Its value follows, after an "=" of its own in "--file=PATH".
        if [[ ${COMP_WORDS[i + 1]-} == = ]]; then ((i += 2)); else ((i += 1)); fi
        ;;
      = | -*) ;;
      *)
        command=${COMP_WORDS[i]}
        break
        ;;
    esac
  done

  local words
  case $prev in
    --file)
      _artfile_files
      return
      ;;
    --format)
      case $command in
        export) words="csv json" ;;
        stat) words="text json" ;;
        *) words="" ;;
      esac
      mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
      return
      ;;
  esac

  # The options of artfile itself also work after the command.
  case $command in
    "") words="$commands" ;;
    import) words="--check --help -h --file --local" ;;
    export | stat) words="--format --help -h --file --local" ;;
    help) words="$commands" ;;
    create | dump | copy-to-shared | copy-from-shared) words="--help -h --file --local" ;;
    *) words="" ;;
  esac
  if [[ -z $command && $cur == -* ]]; then
    words=$global_options
  elif [[ $command == import && $cur != -* ]]; then
    _artfile_files
    return
  fi
  mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
}

# File and folder names beginning with $cur, one a reply; folders get their
# slash and names with spaces stay whole.
_artfile_files() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _artfile artfile
