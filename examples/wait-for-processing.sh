#!/usr/bin/env bash
# Waits until the processing of one recording ends: asks for its status, then
# again after a pause that doubles each time, up to a longest pause, until a
# deadline. Prints the last status as JSON. Needs pardenvale and jq on PATH;
# the key comes from PARDENVALE_API_KEY and the service from
# PARDENVALE_BASE_URL.
#
# Exit status: 0 processing completed; 3 processing failed (the service's
# error code and message on standard error); 4 the deadline passed first;
# 1 a status request failed and 2 a command line was rejected (pardenvale's
# message, or the usage, on standard error).
set -euo pipefail

usage="usage: wait-for-processing.sh [-t SECONDS] [-i MS] [-m MS] RECORDING_ID
  -t  deadline in seconds from the start (600)
  -i  first pause in milliseconds (1000)
  -m  longest pause in milliseconds (30000)"

usage_error() {
  echo "$usage" >&2
  exit 2
}

timeout=600
pause=1000
longest=30000
while getopts ht:i:m: option; do
  case $option in
    t) timeout=$OPTARG ;;
    i) pause=$OPTARG ;;
    m) longest=$OPTARG ;;
    h)
      echo "$usage"
      exit 0
      ;;
    *) usage_error ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || usage_error
for number in "$timeout" "$pause" "$longest"; do
  case $number in
    '' | *[!0-9]*) usage_error ;;
  esac
done
timeout=$((10#$timeout))
pause=$((10#$pause))
longest=$((10#$longest))
[ "$pause" -gt 0 ] || usage_error
id=$1
# pardenvale would take such an id for an option.
case $id in
  -*) usage_error ;;
esac

now_ms() {
  local micros=${EPOCHREALTIME//[!0-9]/}
  echo $((10#$micros / 1000))
}

sleep_ms() {
  sleep "$(($1 / 1000)).$(printf '%03d' $(($1 % 1000)))"
}

deadline=$(($(now_ms) + timeout * 1000))
while :; do
  progress=$(pardenvale status "$id" --json)
  state=$(jq -r '.state' <<<"$progress")
  case $state in
    completed | success | failed) break ;;
  esac
  left=$((deadline - $(now_ms)))
  if [ "$left" -le 0 ]; then
    printf '%s\n' "$progress"
    echo "wait-for-processing.sh: the deadline passed before processing ended" >&2
    exit 4
  fi
  sleep_ms $((pause < left ? pause : left))
  pause=$((pause * 2 < longest ? pause * 2 : longest))
done
printf '%s\n' "$progress"
if [ "$state" = failed ]; then
  # The service's texts, without control characters that a terminal would obey.
  jq -r '"processing failed: \(.errorCode // "no error code"): \(.errorMessage // "")"
    | "wait-for-processing.sh: " + gsub("\\p{Cc}"; "?")' <<<"$progress" >&2
  exit 3
fi
