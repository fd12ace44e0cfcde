#!/usr/bin/env bash
# Runs pardenvale with the given arguments, and again after a failure that may
# pass: a request that timed out or got no response, or an answer of HTTP 429
# or 5xx. Each pause is twice the one before, up to a longest pause, and a
# random amount shorter (between none and half), so that many clients do not
# return in step. Any other failure ends it at once: a rejected command line
# (exit status 2), a rejected request or an invalid answer. Its exit status and
# messages are pardenvale's, with a line for each retry. Needs pardenvale on
# PATH; the key comes from PARDENVALE_API_KEY, never from the command line.
set -euo pipefail

usage="usage: retry-transient.sh [-n ATTEMPTS] [-i MS] [-m MS] [--] PARDENVALE_ARGUMENT...
  -n  attempts in all (5)
  -i  first pause in milliseconds (500)
  -m  longest pause in milliseconds (20000)"

usage_error() {
  echo "$usage" >&2
  exit 2
}

attempts=5
pause=500
longest=20000
# The script's own options come first; the first other argument is pardenvale's.
while [ $# -gt 0 ]; do
  case $1 in
    -n | -i | -m)
      [ $# -ge 2 ] || usage_error
      case $2 in
        '' | *[!0-9]*) usage_error ;;
      esac
      case $1 in
        -n) attempts=$((10#$2)) ;;
        -i) pause=$((10#$2)) ;;
        -m) longest=$((10#$2)) ;;
      esac
      shift 2
      ;;
    -h)
      echo "$usage"
      exit 0
      ;;
    --)
      shift
      break
      ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || usage_error
[ "$attempts" -gt 0 ] || usage_error
[ "$pause" -gt 0 ] || usage_error
for argument in "$@"; do
  case $argument in
    --api-key | --api-key=*)
      echo "retry-transient.sh: put the key in PARDENVALE_API_KEY, not on the command line" >&2
      exit 2
      ;;
  esac
done

sleep_ms() {
  sleep "$(($1 / 1000)).$(printf '%03d' $(($1 % 1000)))"
}

# Whether pardenvale's exit status and message tell of a failure that may pass.
transient() {
  [ "$1" -eq 1 ] || return 1
  case $2 in
    "pardenvale: API request timed out" | \
      "pardenvale: API request failed before receiving a response" | \
      "pardenvale: API returned HTTP 429 (Too Many Requests); expected HTTP 200" | \
      "pardenvale: API returned HTTP 5"[0-9][0-9]" ("*"); expected HTTP 200" | \
      "pardenvale: API returned HTTP 5"[0-9][0-9]"; expected HTTP 200")
      return 0
      ;;
  esac
  return 1
}

# pardenvale's output goes straight to standard output (it writes nothing
# there when it fails); its messages are kept to be looked at.
exec 3>&1
attempt=1
while :; do
  status=0
  message=$(pardenvale "$@" 2>&1 >&3 3>&-) || status=$?
  [ -z "$message" ] || printf '%s\n' "$message" >&2
  [ "$status" -ne 0 ] || exit 0
  if ! transient "$status" "$message" || [ "$attempt" -ge "$attempts" ]; then
    exit "$status"
  fi
  wait=$((pause - (RANDOM << 15 | RANDOM) % (pause / 2 + 1)))
  echo "retry-transient.sh: attempt $attempt of $attempts failed; trying again in $wait ms" >&2
  sleep_ms "$wait"
  pause=$((pause * 2 < longest ? pause * 2 : longest))
  attempt=$((attempt + 1))
done
