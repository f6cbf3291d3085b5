# bash completion for quilmo: commands, options, --set keys and values,
# --channels. The lists come from the program itself, so that they follow
# it: the commands and options from its help pages (in English), the keys
# and what they take from `quilmo settings --describe`.

# The commands: the indented words of the command list in `quilmo --help`.
_quilmo_commands() {
  LC_ALL=C "$1" --help 2>/dev/null |
    awk '/^  [ ]?[ ]?[a-z][a-z-]*( |$)/ { print $1 }'
}

# The options of a command (none: the program's own): every --long and -s
# form named on a help line that starts with one (not a text's folded line,
# which stands further in), before its text, each with the capital word
# that follows it when it takes a value (--ini PATH).
_quilmo_options() {
  local program=$1 command=$2
  LC_ALL=C "$program" ${command:+"$command"} --help 2>/dev/null |
    awk '/^ +-/ && index($0, "-") < 8 {
      sub(/^ +/, ""); sub(/  .*/, "")
      n = split($0, part, /, ?| \/ /)
      for (i = 1; i <= n; i++) {
        if (match(part[i], /^--?[A-Za-z][A-Za-z0-9-]*/)) {
          name = substr(part[i], 1, RLENGTH)
          rest = substr(part[i], RLENGTH + 1)
          value = match(rest, /^[ =][A-Z][A-Z.=]*/) ? substr(rest, 2, RLENGTH - 1) : ""
          print name " " value
        }
      }
    }'
}

# SECTION.KEY of every setting, with what it takes after a tab.
_quilmo_settings() {
  LC_ALL=C "$1" settings --describe 2>/dev/null |
    awk '/^[A-Za-z]+\.[A-Za-z0-9_]+ / { key = $1 }
         /takes: / && key != "" { t = $0; sub(/.*takes: /, "", t); print key "\t" t; key = "" }'
}

_quilmo() {
  local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]:-} prev2=${COMP_WORDS[COMP_CWORD - 2]:-}
  local prev3=${COMP_WORDS[COMP_CWORD - 3]:-}
  COMPREPLY=()
  # "=" breaks words: --set KEY=VALUE arrives as "KEY" "=" "VALUE".
  local set_key="" set_value=""
  if [ "$cur" = "=" ] && [ "$prev2" = "--set" ]; then
    set_key=$prev cur="" set_value=1
  elif [ "$prev" = "=" ] && [ "$prev3" = "--set" ]; then
    set_key=$prev2 set_value=1
  elif [ "$cur" = "=" ] && [ "$prev" = "--set" ]; then
    cur="" prev=--set
  elif [ "$prev" = "=" ] && [ "$prev2" = "--set" ]; then
    prev=--set
  fi

  if [ -n "$set_value" ]; then
    local takes
    takes=$(_quilmo_settings "$program" | awk -F '\t' -v k="$set_key" \
      'tolower($1) == tolower(k) || tolower(substr($1, index($1, ".") + 1)) == tolower(k) { print $2; exit }')
    case "$takes" in
      *" | "*) COMPREPLY=($(compgen -W "${takes//|/ }" -- "$cur")) ;;
      *) compopt +o default 2>/dev/null ;;  # a number or a text: no file names
    esac
    return 0
  fi

  # The command: the first word after the program that is not an option.
  local i command=""
  for ((i = 1; i < COMP_CWORD; i++)); do
    case "${COMP_WORDS[i]}" in
      -*) ;;
      *) command=${COMP_WORDS[i]}; break ;;
    esac
  done

  case "$prev" in
    --set)
      local keys
      keys=$(_quilmo_settings "$program" | cut -f1)
      COMPREPLY=($(compgen -W "$keys" -- "$cur"))
      if [ ${#COMPREPLY[@]} -eq 0 ] && [[ $cur != *.* ]]; then
        # A key without its section: the settings of that name.
        COMPREPLY=($(printf '%s\n' $keys | awk -v c="$cur" \
          'index(tolower(substr($0, index($0, ".") + 1)), tolower(c)) == 1'))
      fi
      if [ ${#COMPREPLY[@]} -gt 0 ]; then
        COMPREPLY=("${COMPREPLY[@]/%/=}")
        compopt -o nospace 2>/dev/null
      fi
      return 0
      ;;
    --channels)
      # 1,2,5-8: a channel after the last comma.
      local head=""
      [[ $cur == *,* ]] && head=${cur%,*},
      COMPREPLY=($(compgen -P "$head" -W "$(seq 1 16)" -- "${cur##*,}"))
      compopt -o nospace 2>/dev/null
      return 0
      ;;
  esac

  local options
  options=$(_quilmo_options "$program" "$command")
  local value
  value=$(awk -v o="$prev" '$1 == o { print $2; exit }' <<<"$options")
  if [[ $prev == -* ]] && [ -n "$value" ]; then
    # --ini PATH, --report-json FILE, --png FILE: a file; N, S, INT, ...: nothing.
    case "$value" in
      *PATH*|*FILE*|*DIR*|TEXT)
        # One name a line (names may hold blanks), quoted as file names.
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        compopt -o filenames 2>/dev/null
        ;;
      *) compopt +o default 2>/dev/null ;;
    esac
    return 0
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(cut -d' ' -f1 <<<"$options")" -- "$cur"))
    return 0
  fi
  if [ -z "$command" ] || { [ "$command" = help ] && [ "$COMP_CWORD" -eq 2 ]; }; then
    COMPREPLY=($(compgen -W "$(_quilmo_commands "$program")" -- "$cur"))
    return 0
  fi
  # Operands: files (complete -o default).
  return 0
}
complete -o default -F _quilmo quilmo
