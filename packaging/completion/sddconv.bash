# SPDX-License-Identifier: Apache-2.0
# bash completion for sddconv
_sddconv() {
  local cur prev commands options
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  commands="text json svg png pdf info trace images html grep"
  options="-o --output -r --recursive -j --jobs --encoding --filter -q --quiet --ext --manifest --skip-existing --strict --plain -h --help"
  case ${COMP_WORDS[1]} in
    text) options+=" --no-notes" ;;
    svg) options+=" --outlines --slides --placeholders" ;;
    png) options+=" --outlines --slides --placeholders --width --dpi" ;;
    pdf) options+=" --outlines --slides --placeholders" ;;
    json) options+=" --keys --placeholders" ;;
    html) options+=" --thumbnails --pdf" ;;
    grep) options="-r --recursive -i --ignore-case -w --word-regexp -F --fixed-strings -e --regexp -l --files-with-matches -c --count --json --fold --no-notes --color -j --jobs --encoding --filter -h --help" ;;
  esac
  if [[ $COMP_CWORD -eq 1 ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$commands --help --version" -- "$cur")
    return
  fi
  case $prev in
    -o | --output | --manifest)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
    --filter)
      mapfile -t COMPREPLY < <(compgen -f -X '!*.so*' -- "$cur"; compgen -d -- "$cur")
      return ;;
    -j | --jobs)
      mapfile -t COMPREPLY < <(compgen -W "1 2 4 8 16" -- "$cur")
      return ;;
    --color | --colour)
      mapfile -t COMPREPLY < <(compgen -W "auto never always" -- "$cur")
      return ;;
    --keys)
      mapfile -t COMPREPLY < <(compgen -W "sddconv tika" -- "$cur")
      return ;;
    --thumbnails)
      mapfile -t COMPREPLY < <(compgen -W "svg png" -- "$cur")
      return ;;
    --ext)
      mapfile -t COMPREPLY < <(compgen -W "sdd sda sdp vor" -- "$cur")
      return ;;
    --encoding)
      mapfile -t COMPREPLY < <(compgen -W "WINDOWS-1252 MACINTOSH ISO-8859-1 UTF-8" -- "$cur")
      return ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  # presentations and directories
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  compopt -o filenames 2>/dev/null
}
complete -F _sddconv sddconv
