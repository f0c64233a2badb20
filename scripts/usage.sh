# Sourced by the scripts beside it, not run: `--help` or `-h` as the first argument prints
# the script's opening comment (its usage and what it does) and exits before anything
# else runs; another argument that starts with '-' is refused.
case "${1:-}" in
  -h | --help)
    sed -n '2,/^[^#]/ s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
  -*)
    if [[ " ${script_options:-} " != *" $1 "* ]]; then
      echo "${0##*/}: $1: no such option (see --help)" >&2
      exit 2
    fi
    ;;
esac
