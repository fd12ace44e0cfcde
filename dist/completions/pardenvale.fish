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

# Whether the token being completed begins with $argv[1].
function __pardenvale_token_is
    string match -q -- "$argv[1]*" (commandline -ct)
end

# Recording ids with their titles for `status` and `detail`, from `pardenvale
# --json list`, only with a key in the environment. The answer, or the lack of
# one, is kept for 30 seconds per base URL, so repeated TABs ask once. The key
# stays in the environment and never reaches a command line.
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
        # One string, kept in memory: fish is slow with many strings.
        set -g __pardenvale_ids (__pardenvale_fetch_recordings $base_url | string collect)
    end
    # fish would insert the "~" that begins a completion unescaped, and the
    # line would take it for a home directory: ids that begin with one come
    # only once the token begins with an escaped "~" or a quote, after which
    # fish escapes what it inserts.
    set -l token (commandline -ct)
    if string match -q -r -- '^(\\\\~|[\'"])' "$token"
        string join \n -- $__pardenvale_ids | LC_ALL=C awk $__pardenvale_match_awk
    else
        string join \n -- $__pardenvale_ids | LC_ALL=C awk $__pardenvale_match_awk |
            string match -v -- '~*'
    end
end

# Prints the entries of `pardenvale --json list` against base URL $argv[1]
# (none: the environment's or the default) as __pardenvale_list_awk does, page
# after page: the largest page the service allows, then the pages after it
# while 2 seconds last, for the requests and the reading of their answers
# together.
function __pardenvale_fetch_recordings
    set -l program (commandline -opc)[1]
    string match -q -- '*/*' $program; and test -x $program; or set program pardenvale
    set -l args --json list --page-size 100
    test -n "$argv[1]"; and set args --base-url=$argv[1] $args
    set -l end (math (date +%s%3N) + 2000)
    set -l page 1
    while true
        set -l left (math $end - (date +%s%3N))
        test $left -gt 0; or return
        set -l seconds (math $left / 1000)
        timeout $seconds $program $args --page $page </dev/null 2>/dev/null |
            LC_ALL=C timeout $seconds awk $__pardenvale_list_awk
        test $pipestatus[2] -eq 3; or return
        set page (math $page + 1)
    end
end

# Reads what `pardenvale --json list` prints, one member a line indented two
# spaces a level, and prints "id<TAB>title" for each recording of its top-level
# list whose id the command line takes as one (not blank, not "." or "..", not
# beginning with "-", without control characters), then "." once the document
# has ended; it exits with 3 when more pages follow, and with 1 when the
# document did not end. It takes at most 10,000 ids of a page (a shell takes
# seconds with many more), and more than the 100 recordings asked for on a page
# mean a service that does not page as asked: no page after it is asked for.
# The title keeps the client's escapes of control characters and backslashes,
# and gets them for the control characters that the client leaves as they are,
# so that a terminal shows every character of it. Meant for awk with LC_ALL=C,
# so that it works on bytes. No replacement text of sub or gsub holds a
# backslash or "&": awks differ in what they make of them. (Within fish's
# single quotes, each backslash of the program is written twice.)
set -g __pardenvale_list_awk '
BEGIN {
    # The escapes that stand for text an id may hold; the others stand for
    # control characters or replaced bytes.
    id_text["\\\\\\""] = "\\""
    id_text["\\\\\\\\"] = "\\\\"
    id_text["\\\\u003c"] = "<"
    id_text["\\\\u003e"] = ">"
    id_text["\\\\u0026"] = "&"
    # How a title shows each escape and control character that is not shown
    # as it is; the other escapes are shown as they are.
    for (e in id_text) title_text[e] = id_text[e]
    title_text["\\\\\\\\"] = "\\\\\\\\"
    title_text["\\\\b"] = "\\\\u0008"
    title_text["\\\\t"] = "\\\\u0009"
    title_text["\\\\n"] = "\\\\u000a"
    title_text["\\\\f"] = "\\\\u000c"
    title_text["\\\\r"] = "\\\\u000d"
    title_text["\\177"] = "\\\\u007f"
    for (c = 128; c < 160; c++) title_text["\\302" sprintf("%c", c)] = sprintf("\\\\u%04x", c)
}
function value(s) {
    if (s ~ /,$/) s = substr(s, 1, length(s) - 1)
    return substr(s, 1, length(s) - 1)
}
# The length of the escape or control character at the start of s.
function escape_length(s) {
    if (substr(s, 1, 2) == "\\\\u") return 6
    return substr(s, 1, 1) == "\\177" ? 1 : 2
}
function id_of(s,   out, e, t) {
    out = ""
    while (match(s, /\\\\|\\177|\\302[\\200-\\237]/)) {
        e = substr(s, RSTART, escape_length(substr(s, RSTART)))
        if (!(e in id_text)) return ""
        out = out substr(s, 1, RSTART - 1) id_text[e]
        s = substr(s, RSTART + length(e))
    }
    s = out s
    if (s ~ /^-/ || s == "." || s == "..") return ""
    # Blank: nothing but Unicode white space.
    t = s
    gsub(/ |\\302\\240|\\341\\232\\200|\\342\\200[\\200-\\212\\257]|\\342\\201\\237|\\343\\200\\200/, "", t)
    return t == "" ? "" : s
}
function title_of(s,   out, e) {
    out = ""
    while (match(s, /\\\\|\\177|\\302[\\200-\\237]/)) {
        e = substr(s, RSTART, escape_length(substr(s, RSTART)))
        out = out substr(s, 1, RSTART - 1) (e in title_text ? title_text[e] : e)
        s = substr(s, RSTART + length(e))
    }
    return out s
}
$0 == "  \\"hasMore\\": true," { more = 1 }
$0 == "  \\"list\\": [" { in_list = 1; next }
!in_list { if ($0 == "}") ended = 1; next }
$0 == "  ]" || $0 == "  ]," { in_list = 0; next }
$0 == "    {" { entries++; id = ""; title = ""; next }
index($0, "      \\"recordingId\\": \\"") == 1 { id = id_of(value(substr($0, 23))); next }
index($0, "      \\"title\\": \\"") == 1 { title = value(substr($0, 17)); next }
($0 == "    }" || $0 == "    },") && id != "" { print id "\\t" title_of(title) }
($0 == "    }" || $0 == "    },") && id != "" && ++kept == 10000 { exit }
END {
    if (!ended && kept < 10000) exit 1
    print "."
    exit more && entries <= 100 ? 3 : 0
}
'

# Reads the entries of the pages, each page ended by "." (a page without its
# end was cut short and is left out), and prints each entry once.
set -g __pardenvale_match_awk '
$0 == "." {
    for (i = 0; i < n; i++) if (!seen[page[i]]++) print page[i]
    n = 0
    next
}
{ page[n++] = $0 }'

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
complete -c pardenvale -n '__pardenvale_command_is detail' -l include-words -d 'Ask for the timing of every word'

# The values of an option come without the option's description. fish takes
# the description of an option from the last of its definitions, so the ones
# that give the values come first.
complete -c pardenvale -n '__pardenvale_command_is list' -l status -x -a 'processing success completed failed'
complete -c pardenvale -n '__pardenvale_command_is list' -l status -x -d 'Only recordings with this status'
complete -c pardenvale -n '__pardenvale_command_is list' -l source-type -x -a 'direct youtube realtime system_sample'
complete -c pardenvale -n '__pardenvale_command_is list' -l source-type -x -d 'Only recordings from this kind of source'
complete -c pardenvale -n '__pardenvale_command_is detail' -l section -x -a 'metadata progress summary todo outline transcript'
complete -c pardenvale -n '__pardenvale_command_is detail' -l section -x -d 'Print only this section'

# The boolean options take a value only after "=".
complete -c pardenvale -n '__pardenvale_token_is --json=' -a '--json=true --json=false'
complete -c pardenvale -n '__pardenvale_command_is detail; and __pardenvale_token_is --include-words=' \
    -a '--include-words=true --include-words=false'
