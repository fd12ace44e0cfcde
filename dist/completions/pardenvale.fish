# fish completion for pardenvale(1)

# Prints three lines about the tokens before the cursor: the command word (or
# an empty line), whether a recording id follows it (true or false), and the
# last base URL given (or an empty line). A value option takes the next token
# unless that token is itself an option.
function __pardenvale_words
    set -l tokens (commandline -opc)
    set -l command ''
    set -l has_id false
    set -l base_url ''
    set -l i 2
    while test $i -le (count $tokens)
        set -l token $tokens[$i]
        switch $token
            case --api-key --base-url --page --page-size --status --source-type --section
                set -l next (math $i + 1)
                if test $next -le (count $tokens); and not string match -q -- '--?*' $tokens[$next]
                    set i $next
                    test $token = --base-url; and set base_url $tokens[$i]
                end
            case '--base-url=*'
                set base_url (string replace -- --base-url= '' $token)
            case '-*'
            case '*'
                if test -z "$command"
                    set command $token
                else
                    set has_id true
                end
        end
        set i (math $i + 1)
    end
    printf '%s\n' $command $has_id $base_url
end

# Whether the command word before the cursor is one of the arguments ('' for
# none yet).
function __pardenvale_command_is
    set -l words (__pardenvale_words)
    contains -- "$words[1]" $argv
end

# Recording ids with their titles for `status` and `detail`, from `pardenvale
# --json list`, only with a key in the environment. The answer, or the lack of
# one, is kept for 30 seconds per base URL, so repeated TABs cost one request;
# the request gets 2 seconds, and any failure gives no ids. The key stays in
# the environment and never reaches a command line.
function __pardenvale_recordings
    set -q PARDENVALE_API_KEY[1]; and test -n "$PARDENVALE_API_KEY"; or return
    set -l words (__pardenvale_words)
    contains -- "$words[1]" status detail; and test $words[2] = false; or return
    set -l base_url $words[3]
    set -l origin $base_url
    test -n "$origin"; or set origin "$PARDENVALE_BASE_URL"
    set -l now (date +%s)
    set -l fresh false
    if set -q __pardenvale_ids_time; and test "$__pardenvale_ids_origin" = "$origin"
        test $now -ge $__pardenvale_ids_time -a $now -lt (math $__pardenvale_ids_time + 30)
        and set fresh true
    end
    if test $fresh = false
        set -g __pardenvale_ids_origin $origin
        set -g __pardenvale_ids_time $now
        set -g __pardenvale_ids (__pardenvale_fetch_recordings $base_url)
    end
    printf '%s\n' $__pardenvale_ids
end

# "id<TAB>title" lines from `pardenvale --json list` against base URL $argv[1]
# (none: the environment's or the default).
function __pardenvale_fetch_recordings
    set -l program (commandline -opc)[1]
    string match -q -- '*/*' $program; and test -x $program; or set program pardenvale
    set -l args --json list
    test -n "$argv[1]"; and set args --base-url=$argv[1] $args
    set -l json (timeout 2 $program $args </dev/null 2>/dev/null); or return
    # The client writes one member per line, indented two spaces per level:
    # each object of the top-level list gives its recordingId and its title.
    set -l in_list false
    set -l id
    set -l title
    for line in $json
        switch $line
            case '  "list": ['
                set in_list true
            case '  ]' '  ],'
                set in_list false
            case '    {'
                set id ''
                set title ''
            case '      "recordingId": "*'
                set id (string replace -r '^[^:]*: "(.*)",?$' '$1' -- $line)
            case '      "title": "*'
                set title (string replace -r '^[^:]*: "(.*)",?$' '$1' -- $line)
            case '    }' '    },'
                # Ids that need quoting or JSON unescaping are left out.
                test $in_list = true; and string match -qr '^[A-Za-z0-9._~+@%,:=/-]+$' -- $id; or continue
                # Enough unescaping for a description.
                set title (string replace -a '\\"' '"' -- $title | string replace -a '\\u0026' '&' \
                    | string replace -a '\\u003c' '<' | string replace -a '\\u003e' '>' \
                    | string replace -a '\\\\' '\\')
                printf '%s\t%s\n' $id $title
        end
    end
end

complete -c pardenvale -f
complete -c pardenvale -n '__pardenvale_command_is ""' -a list -d 'One page of recordings'
complete -c pardenvale -n '__pardenvale_command_is ""' -a status -d 'The processing status of a recording'
complete -c pardenvale -n '__pardenvale_command_is ""' -a detail -d 'The whole record of a recording, or one section'
complete -c pardenvale -a '(__pardenvale_recordings)'

complete -c pardenvale -s h -l help -d 'Print the usage and exit'
complete -c pardenvale -l api-key -x -d 'API key, instead of PARDENVALE_API_KEY'
complete -c pardenvale -l base-url -x -d 'Base URL of the service, instead of PARDENVALE_BASE_URL'
complete -c pardenvale -l json -d 'Print one JSON document instead of text'

complete -c pardenvale -n '__pardenvale_command_is list' -l page -x -d 'Page to show, from 1'
complete -c pardenvale -n '__pardenvale_command_is list' -l page-size -x -d 'Recordings on a page'
complete -c pardenvale -n '__pardenvale_command_is list' -l status -x -a 'processing success completed failed' -d 'Only recordings with this status'
complete -c pardenvale -n '__pardenvale_command_is list' -l source-type -x -a 'direct youtube realtime system_sample' -d 'Only recordings from this kind of source'

complete -c pardenvale -n '__pardenvale_command_is detail' -l include-words -d 'Ask for the timing of every word'
complete -c pardenvale -n '__pardenvale_command_is detail' -l section -x -a 'metadata progress summary todo outline transcript' -d 'Print only this section'
