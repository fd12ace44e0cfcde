# bash completion for pardenvale(1)

_pardenvale() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    # "=" is a word break, so "--section=su" arrives as "--section" "=" "su".
    if [[ $cur == "=" ]]; then
        cur=""
    elif [[ $prev == "=" ]]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi

    local global="--api-key --base-url --json --help -h"
    local valued="--api-key --base-url --page --page-size --status --source-type --section"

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
            if [[ ${COMP_WORDS[COMP_CWORD-1]} == "=" || $cur == "=" ]]; then
                COMPREPLY=($(compgen -W "true false" -- "$cur"))
                return
            fi ;;
        --api-key | --base-url | --page | --page-size)
            return ;;
    esac

    # The command word among the words before the cursor, skipping the values
    # of options.
    local command="" word i=1
    while ((i < COMP_CWORD)); do
        word=${COMP_WORDS[i]}
        if [[ ${COMP_WORDS[i+1]} == "=" ]]; then
            ((i += 3))
            continue
        fi
        if [[ " $valued " == *" $word "* ]]; then
            ((i += 2))
            continue
        fi
        if [[ $word != -* && -z $command ]]; then
            command=$word
        fi
        ((i++))
    done

    if [[ $cur == -* ]]; then
        local options=$global
        case $command in
            list) options+=" --page --page-size --status --source-type" ;;
            detail) options+=" --include-words --section" ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "list status detail" -- "$cur"))
    fi
}

complete -F _pardenvale pardenvale
