# fish completion for pardenvale(1)

set -l commands list status detail

complete -c pardenvale -f
complete -c pardenvale -n "not __fish_seen_subcommand_from $commands" -a list -d 'One page of recordings'
complete -c pardenvale -n "not __fish_seen_subcommand_from $commands" -a status -d 'The processing status of a recording'
complete -c pardenvale -n "not __fish_seen_subcommand_from $commands" -a detail -d 'The whole record of a recording, or one section'

complete -c pardenvale -s h -l help -d 'Print the usage and exit'
complete -c pardenvale -l api-key -x -d 'API key, instead of PARDENVALE_API_KEY'
complete -c pardenvale -l base-url -x -d 'Base URL of the service, instead of PARDENVALE_BASE_URL'
complete -c pardenvale -l json -d 'Print one JSON document instead of text'

complete -c pardenvale -n "__fish_seen_subcommand_from list" -l page -x -d 'Page to show, from 1'
complete -c pardenvale -n "__fish_seen_subcommand_from list" -l page-size -x -d 'Recordings on a page'
complete -c pardenvale -n "__fish_seen_subcommand_from list" -l status -x -a 'processing success completed failed' -d 'Only recordings with this status'
complete -c pardenvale -n "__fish_seen_subcommand_from list" -l source-type -x -a 'direct youtube realtime system_sample' -d 'Only recordings from this kind of source'

complete -c pardenvale -n "__fish_seen_subcommand_from detail" -l include-words -d 'Ask for the timing of every word'
complete -c pardenvale -n "__fish_seen_subcommand_from detail" -l section -x -a 'metadata progress summary todo outline transcript' -d 'Print only this section'
