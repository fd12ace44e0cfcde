# Installs the shell completions from ${pv_completions_source} where bash,
# zsh and fish look for them under the install prefix. Runs when installing,
# as part of the client component.
#
#   prefix      bash                               zsh                           fish
#   /usr        share/bash-completion/completions  share/zsh/vendor-completions  share/fish/vendor_completions.d
#   /usr/local  share/bash-completion/completions  share/zsh/site-functions      /etc/fish/completions
#   any other   share/bash-completion/completions  share/zsh/site-functions      share/fish/vendor_completions.d
#
# bash-completion looks in /usr/local/share, /usr/share (unless XDG_DATA_DIRS
# says otherwise) and ~/.local/share. Debian's zsh looks in
# /usr/share/zsh/vendor-completions for packages and in
# /usr/local/share/zsh/site-functions for local installs. fish looks in
# /usr/local/share only when XDG_DATA_DIRS names it, which it does not in an
# ssh session or on a server; so a /usr/local install gives fish its
# completion in /etc/fish/completions, the directory fish keeps for the
# administrator's own completions (shipped empty), which it reads whatever
# the environment. It comes before the packages' vendor directory, as
# /usr/local/bin comes before /usr/bin. A per-user prefix such as ~/.local
# gets fish's user vendor directory, and bash-completion's user directory.

string(REGEX REPLACE "(.)/+$" "\\1" prefix "${CMAKE_INSTALL_PREFIX}")
set(bash_dir ${prefix}/share/bash-completion/completions)
set(zsh_dir ${prefix}/share/zsh/site-functions)
set(fish_dir ${prefix}/share/fish/vendor_completions.d)
if(prefix STREQUAL "/usr")
  set(zsh_dir ${prefix}/share/zsh/vendor-completions)
elseif(prefix STREQUAL "/usr/local")
  set(fish_dir /etc/fish/completions)
endif()

file(INSTALL ${pv_completions_source}/pardenvale.bash DESTINATION ${bash_dir}
     RENAME pardenvale)
file(INSTALL ${pv_completions_source}/_pardenvale DESTINATION ${zsh_dir})
file(INSTALL ${pv_completions_source}/pardenvale.fish DESTINATION ${fish_dir})
