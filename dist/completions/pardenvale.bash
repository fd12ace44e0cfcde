# bash completion for pardenvale(1), loaded on demand by bash-completion.

# Fills _pardenvale_ids with the recording ids of `$1 --json list` against
# base URL $2 (empty: the environment's or the default). The answer, or the
# lack of one, is kept for 30 seconds per base URL, so repeated TABs cost one
# request; the request gets 2 seconds, and any failure gives no ids. The key
# stays in the environment and never reaches a command line.
_pardenvale_recording_ids() {
    local program=$1 base_url=$2
    local origin=${base_url:-${PARDENVALE_BASE_URL-}}
    if [[ -n ${_pardenvale_ids_time-} && ${_pardenvale_ids_origin-} == "$origin" ]] &&
        ((SECONDS >= _pardenvale_ids_time && SECONDS < _pardenvale_ids_time + 30)); then
        return
    fi
    _pardenvale_ids_origin=$origin _pardenvale_ids_time=$SECONDS
    _pardenvale_ids=()

    local -a args=(--json list)
    [[ -n $base_url ]] && args=(--base-url="$base_url" "${args[@]}")
    local json line id in_list=false
    json=$(timeout 2 "$program" "${args[@]}" </dev/null 2>/dev/null) || return
    # The client writes one member per line, indented two spaces per level:
    # the ids are the recordingId members of the objects in the top-level list.
    while IFS= read -r line; do
        case $line in
            '  "list": [') in_list=true ;;
            '  ]' | '  ],') in_list=false ;;
            '      "recordingId": "'*)
                $in_list || continue
                id=${line#*: \"}
                id=${id%,}
                id=${id%\"}
                # Ids that need quoting or JSON unescaping are left out.
                [[ -n $id && $id != *[!A-Za-z0-9._~+@%,:=/-]* ]] && _pardenvale_ids+=("$id")
                ;;
        esac
    done <<<"$json"
}

_pardenvale() {
    local cur prev words cword split
    # Words are split at blanks only: a URL's ":" and an option's "=" stay in
    # their word (the latter is split off again below).
    _init_completion -s -n : || return

    case $prev in
        --section)
            COMPREPLY=($(compgen -W "metadata progress summary todo outline transcript" -- "$cur"))
            return ;;
        --status)
            COMPREPLY=($(compgen -W "processing success completed failed" -- "$cur"))
            return ;;
        --source-type)
            COMPREPLY=($(compgen -W "direct youtube realtime system_sample" -- "$cur"))
            return ;;
        --json | --include-words)
            if [[ $split == true ]]; then
                COMPREPLY=($(compgen -W "true false" -- "$cur"))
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
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "list status detail" -- "$cur"))
    elif [[ ($command == status || $command == detail) && $has_id == false ]]; then
        # Only with a key in the environment. A base URL that only the shell
        # could expand (quotes, variables) is not guessed at: no ids rather
        # than another service's.
        [[ -n ${PARDENVALE_API_KEY-} && $base_url != *[\'\"\\\$\`]* ]] || return
        local program=${words[0]}
        [[ $program == */* && -x $program ]] || program=pardenvale
        _pardenvale_recording_ids "$program" "$base_url"
        COMPREPLY=($(compgen -W "${_pardenvale_ids[*]}" -- "$cur"))
        __ltrim_colon_completions "$cur"
    fi
}

complete -F _pardenvale pardenvale
