#!/usr/bin/env bash
# Prints every recording of the list, from all of its pages, as one JSON array,
# and nothing when a page cannot be fetched (pardenvale's message and exit
# status then tell why). Needs pardenvale and jq on PATH; the key comes from
# PARDENVALE_API_KEY and the service from PARDENVALE_BASE_URL.
set -euo pipefail

usage="usage: list-all.sh [--status STATUS] [--source-type TYPE] [--page-size N]"

# The filters, each as one --name=value argument, so that no value can pass
# for an option.
filters=()
while [ $# -gt 0 ]; do
  case $1 in
    --status | --source-type | --page-size)
      if [ $# -lt 2 ]; then
        echo "$usage" >&2
        exit 2
      fi
      filters+=("$1=$2")
      shift 2
      ;;
    --status=* | --source-type=* | --page-size=*)
      filters+=("$1")
      shift
      ;;
    -h | --help)
      echo "$usage"
      exit 0
      ;;
    *)
      echo "$usage" >&2
      exit 2
      ;;
  esac
done

pages=()
page=1
while :; do
  body=$(pardenvale list "${filters[@]}" --page "$page" --json)
  pages+=("$body")
  jq -e '.hasMore == true' <<<"$body" >/dev/null || break
  # A page that promises more but holds nothing would never end the loop.
  if ! jq -e '.list | length > 0' <<<"$body" >/dev/null; then
    echo "list-all.sh: page $page is empty but says that more follow" >&2
    exit 1
  fi
  page=$((page + 1))
done
printf '%s\n' "${pages[@]}" | jq -s 'map(.list[])'
