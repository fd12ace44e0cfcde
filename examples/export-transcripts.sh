#!/usr/bin/env bash
# Saves the transcript of every completed recording (those that the list shows
# as completed or success) in DIRECTORY, one file per recording: its text view,
# or with -j its JSON. A file is named after the recording id with every byte
# other than an ASCII letter, a digit, "-", "_", "." and "~" percent-encoded,
# and a leading "." or "-" too, then ".txt" or ".json": no id can name a path
# outside DIRECTORY, a hidden file or an option, and no two ids share a name.
# An id that begins with "-" cannot be asked for (pardenvale would take it for
# an option) and is skipped. Needs pardenvale, jq and list-all.sh (beside this
# script); the key comes from PARDENVALE_API_KEY and the service from
# PARDENVALE_BASE_URL. Exit status 1 when any transcript could not be saved.
set -euo pipefail
shopt -s lastpipe

usage="usage: export-transcripts.sh [-j] DIRECTORY"
json=()
suffix=.txt
while getopts hj option; do
  case $option in
    j)
      json=(--json)
      suffix=.json
      ;;
    h)
      echo "$usage"
      exit 0
      ;;
    *)
      echo "$usage" >&2
      exit 2
      ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "$usage" >&2
  exit 2
fi
directory=$1
list_all=$(dirname -- "${BASH_SOURCE[0]}")/list-all.sh

completed=$("$list_all" --status completed)
success=$("$list_all" --status success)
mkdir -p -- "$directory"

# For each recording: its id as it may be shown (JSON, without control
# characters), the file name and the id itself, each followed by a NUL byte,
# which no argument can hold. The name and the id are empty when the id cannot
# be asked for. jq 1.6 leaves !*'() as they are; they are encoded here too.
names='.[] | .recordingId
  | (tojson | gsub("\\p{Cc}"; "?")),
    if type == "string" and (startswith("-") or test("\u0000") | not)
    then (@uri | sub("^\\."; "%2E")
          | gsub("(?<c>[!*\u0027()])";
                 {"!": "%21", "*": "%2A", "\u0027": "%27", "(": "%28", ")": "%29"}[.c])),
         .
    else "", "" end
  | ., "\u0000"'

failures=0
printf '%s\n' "$completed" "$success" | jq -s -j "add | $names" |
  while IFS= read -r -d '' shown && IFS= read -r -d '' name && IFS= read -r -d '' id; do
    if [ -z "$name" ]; then
      echo "export-transcripts.sh: skipped $shown: not an id that can be asked for" >&2
      failures=$((failures + 1))
      continue
    fi
    part=$(mktemp -- "$directory/.export.XXXXXX")
    if ! { pardenvale detail "$id" --section transcript "${json[@]}" </dev/null >"$part" &&
      mv -fT -- "$part" "$directory/$name$suffix"; }; then
      rm -f -- "$part"
      echo "export-transcripts.sh: could not save the transcript of $shown" >&2
      failures=$((failures + 1))
    fi
  done
[ "$failures" -eq 0 ]
