# bash completion for pardenvale(1), loaded on demand by bash-completion.

# Reads what `pardenvale --json list` prints, one member a line indented two
# spaces a level, and prints the recording ids of its top-level list that the
# command line takes as one (not blank, not "." or "..", not beginning with
# "-", without control characters), one a line, then "." once the document has
# ended; it exits with 3 when more pages follow, and with 1 when the document
# did not end. It takes at most 10,000 ids of a page (a shell takes seconds
# with many more), and more than the 100 recordings asked for on a page mean a
# service that does not page as asked: no page after it is asked for. Meant for
# awk with LC_ALL=C, so that it works on bytes. No replacement text of sub or
# gsub holds a backslash or "&": awks differ in what they make of them.
# shellcheck disable=SC2016 # awk's, not the shell's
_pardenvale_list_awk='
BEGIN {
    # The escapes that stand for text an id may hold; the others stand for
    # control characters or replaced bytes.
    id_text["\\\""] = "\""
    id_text["\\\\"] = "\\"
    id_text["\\u003c"] = "<"
    id_text["\\u003e"] = ">"
    id_text["\\u0026"] = "&"
}
function value(s) {
    if (s ~ /,$/) s = substr(s, 1, length(s) - 1)
    return substr(s, 1, length(s) - 1)
}
function id_of(s,   out, e, t) {
    out = ""
    while (match(s, /\\|\177|\302[\200-\237]/)) {
        e = substr(s, RSTART, substr(s, RSTART, 2) == "\\u" ? 6 : 2)
        if (!(e in id_text)) return ""
        out = out substr(s, 1, RSTART - 1) id_text[e]
        s = substr(s, RSTART + length(e))
    }
    s = out s
    if (s ~ /^-/ || s == "." || s == "..") return ""
    # Blank: nothing but Unicode white space.
    t = s
    gsub(/ |\302\240|\341\232\200|\342\200[\200-\212\257]|\342\201\237|\343\200\200/, "", t)
    return t == "" ? "" : s
}
$0 == "  \"hasMore\": true," { more = 1 }
$0 == "  \"list\": [" { in_list = 1; next }
!in_list { if ($0 == "}") ended = 1; next }
$0 == "  ]" || $0 == "  ]," { in_list = 0; next }
$0 == "    {" { entries++; id = ""; next }
index($0, "      \"recordingId\": \"") == 1 { id = id_of(value(substr($0, 23))); next }
($0 == "    }" || $0 == "    },") && id != "" { print id }
($0 == "    }" || $0 == "    },") && id != "" && ++kept == 10000 { exit }
END {
    if (!ended && kept < 10000) exit 1
    print "."
    exit more && entries <= 100 ? 3 : 0
}
'

# Reads the ids of the pages, each page ended by "." (a page without its end
# was cut short and is left out), and prints those that begin with the
# environment's _pardenvale_prefix, each once, as the command line must hold
# them: escaped with backslashes or, within the quote that _pardenvale_quote
# opened, as they are from _pardenvale_from on. Meant for awk with LC_ALL=C.
# shellcheck disable=SC2016 # awk's, not the shell's
_pardenvale_match_awk='
BEGIN {
    prefix = ENVIRON["_pardenvale_prefix"]
    quote = ENVIRON["_pardenvale_quote"]
    from = ENVIRON["_pardenvale_from"] + 1
    # What the shell takes as more than itself: a string, as busybox awk
    # keeps the backslash of "\/" within brackets of a regular expression.
    unquoted = "[^-A-Za-z0-9._~+@%,:=/\200-\377]"
}
function offer(id,   out) {
    if (seen[id]++) return
    if (quote == "\"") {
        if (id !~ /["\\$`!]/) print substr(id, from)
    } else if (quote != "") {
        if (index(id, quote) == 0) print substr(id, from)
    } else {
        # A backslash before each byte that the shell would take as more
        # than itself, and before a "~" that begins the word.
        out = substr(id, 1, 1) == "~" ? "\\" : ""
        while (match(id, unquoted)) {
            out = out substr(id, 1, RSTART - 1) "\\" substr(id, RSTART, 1)
            id = substr(id, RSTART + 1)
        }
        print out id
    }
}
$0 == "." { for (i = 0; i < n; i++) offer(page[i]); n = 0; next }
# Not index(): busybox awk finds no empty string in another.
substr($0, 1, length(prefix)) == prefix { page[n++] = $0 }'

# Sets _pardenvale_time to the microseconds since the epoch (whole seconds in
# bash before 5.0).
_pardenvale_now() {
    local now=${EPOCHREALTIME//[!0-9]/}
    _pardenvale_time=${now:-$((SECONDS * 1000000))}
}

# Sets _pardenvale_word to $1 as the command line takes it, quotes and
# backslashes removed, and, for a word that ends within quotes,
# _pardenvale_quote to the quote and _pardenvale_from to the length of what
# came before it; fails for a word that only the shell could expand (variables,
# command substitutions).
_pardenvale_dequote() {
    # Bytes, so that the lengths are awk's.
    local LC_ALL=C word=$1 out="" quote="" from="" c i
    for ((i = 0; i < ${#word}; i++)); do
        c=${word:i:1}
        if [[ $quote == "'" ]]; then
            if [[ $c == "'" ]]; then quote=""; else out+=$c; fi
        elif [[ $c == [\$\`] ]]; then
            return 1
        elif [[ $c == \\ ]]; then
            ((i++))
            [[ $quote == '"' && ${word:i:1} != [\"\\\$\`] ]] && out+=\\
            out+=${word:i:1}
        elif [[ $c == '"' && -n $quote ]]; then
            quote=""
        elif [[ $c == [\"\'] ]]; then
            quote=$c from=${#out}
        else
            out+=$c
        fi
    done
    _pardenvale_word=$out _pardenvale_quote=$quote _pardenvale_from=0
    [[ -n $quote ]] && _pardenvale_from=$from
    return 0
}

# Prints the recording ids of `$1 --json list` against base URL $2 (empty: the
# environment's or the default) as _pardenvale_list_awk does, page after page:
# the largest page the service allows, then the pages after it while 2 seconds
# last, for the requests and the reading of their answers together.
_pardenvale_fetch_ids() {
    local program=$1 base_url=$2
    local -a args=(--json list --page-size 100)
    [[ -n $base_url ]] && args=(--base-url="$base_url" "${args[@]}")
    local page=1 end left seconds
    _pardenvale_now
    end=$((_pardenvale_time + 2000000))
    while _pardenvale_now && ((left = end - _pardenvale_time, left > 0)); do
        printf -v seconds '%d.%06d' $((left / 1000000)) $((left % 1000000))
        timeout "$seconds" "$program" "${args[@]}" --page "$page" </dev/null 2>/dev/null |
            LC_ALL=C timeout "$seconds" awk "$_pardenvale_list_awk"
        ((PIPESTATUS[1] == 3)) || return 0
        ((page++))
    done
}

# Sets _pardenvale_ids to what _pardenvale_fetch_ids prints for program $1 and
# base URL $2, kept in memory. The answer, or the lack of one, is kept for 30
# seconds per base URL, so repeated TABs ask once. The key stays in the
# environment and never reaches a command line.
_pardenvale_recording_ids() {
    local program=$1 base_url=$2
    local origin=${base_url:-${PARDENVALE_BASE_URL-}}
    if [[ -n ${_pardenvale_ids_time-} && ${_pardenvale_ids_origin-} == "$origin" ]] &&
        ((SECONDS >= _pardenvale_ids_time && SECONDS < _pardenvale_ids_time + 30)); then
        return
    fi
    _pardenvale_ids_origin=$origin _pardenvale_ids_time=$SECONDS
    _pardenvale_ids=$(_pardenvale_fetch_ids "$program" "$base_url")
}

_pardenvale() {
    local cur prev words cword split
    # Words are split at blanks only: a URL's ":" and an option's "=" stay in
    # their word (the latter is split off again below).
    _init_completion -s -n : || return

    case $prev in
        --section)
            mapfile -t COMPREPLY < <(compgen -W "metadata progress summary todo outline transcript" -- "$cur")
            return ;;
        --status)
            mapfile -t COMPREPLY < <(compgen -W "processing success completed failed" -- "$cur")
            return ;;
        --source-type)
            mapfile -t COMPREPLY < <(compgen -W "direct youtube realtime system_sample" -- "$cur")
            return ;;
        --json | --include-words)
            if [[ $split == true ]]; then
                mapfile -t COMPREPLY < <(compgen -W "true false" -- "$cur")
                return
            fi ;;
        --api-key | --base-url | --page | --page-size)
            return ;;
    esac
    [[ $split == true ]] && return

    # The command word and whether a recording id follows it, among the words
    # before the cursor; a value option takes the next word unless that word
    # is itself an option.
    local command="" has_id=false base_url="" word i
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        case $word in
            --api-key | --base-url | --page | --page-size | --status | --source-type | --section)
                if ((i + 1 < cword)) && [[ ${words[i + 1]} != --?* ]]; then
                    ((i++))
                    [[ $word == --base-url ]] && base_url=${words[i]}
                fi ;;
            --base-url=*) base_url=${word#*=} ;;
            -*) ;;
            *)
                if [[ -z $command ]]; then
                    command=$word
                else
                    has_id=true
                fi ;;
        esac
    done

    if [[ $cur == -* ]]; then
        local options="--api-key --base-url --json --help -h"
        case $command in
            list) options+=" --page --page-size --status --source-type" ;;
            detail) options+=" --include-words --section" ;;
        esac
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    elif [[ -z $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W "list status detail" -- "$cur")
    elif [[ ($command == status || $command == detail) && $has_id == false ]]; then
        # Only with a key in the environment. A base URL that only the shell
        # could expand (variables, command substitutions) is not guessed at: no
        # ids rather than another service's.
        [[ -n ${PARDENVALE_API_KEY-} ]] && _pardenvale_dequote "$base_url" || return
        base_url=$_pardenvale_word
        _pardenvale_dequote "$cur" || return
        local program=${words[0]}
        [[ $program == */* && -x $program ]] || program=pardenvale
        _pardenvale_recording_ids "$program" "$base_url"
        # One id a line, read whole (mapfile would read a pipe byte by byte).
        local IFS=$'\n' -
        set -o noglob
        # shellcheck disable=SC2207
        COMPREPLY=($(printf '%s\n' "$_pardenvale_ids" |
            _pardenvale_prefix=$_pardenvale_word _pardenvale_quote=$_pardenvale_quote \
                _pardenvale_from=$_pardenvale_from LC_ALL=C awk "$_pardenvale_match_awk"))
        __ltrim_colon_completions "$cur"
    fi
}

complete -F _pardenvale pardenvale
