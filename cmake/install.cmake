# Install rules beyond the pardenvale binary itself, and the Debian packages
# that CPack makes from them ("cpack -G DEB" in the build directory):
#   pardenvale          the client, its manual page and shell completions;
#   pardenvale-sandbox  the local stand-in for the service, for trying the client.
include(GNUInstallDirs)

set(dist ${PROJECT_SOURCE_DIR}/dist)

# Manual pages go out compressed, as Debian keeps them.
find_program(GZIP_PROGRAM gzip REQUIRED)
function(pv_compressed_manpage page component)
  set(copy ${CMAKE_BINARY_DIR}/man/${page})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${dist}/${page} ${copy}
    COMMAND ${GZIP_PROGRAM} -9 -n -f ${copy}
    DEPENDS ${dist}/${page}
    VERBATIM)
  string(MAKE_C_IDENTIFIER ${page} target)
  add_custom_target(manpage_${target} ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

pv_compressed_manpage(pardenvale.1 Unspecified)
install(FILES ${dist}/completions/pardenvale.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME pardenvale)
install(FILES ${dist}/completions/_pardenvale
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${dist}/completions/pardenvale.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

install(TARGETS pardenvale-sandbox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sandbox)
pv_compressed_manpage(pardenvale-sandbox.1 sandbox)

set(CPACK_PACKAGE_NAME pardenvale)
set(CPACK_PACKAGE_VENDOR "Pardenvale")
set(CPACK_PACKAGE_CONTACT "Pardenvale maintainers <maintainers@users.noreply.c-seed-3a9f8891.example>")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Library dependencies are read off the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The top-level install of the pardenvale binary has no component of its own,
# so the client's package is the "Unspecified" one. Each description is the
# summary line, then the long text.
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME pardenvale)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS ca-certificates)
set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION "command-line client for the Pardenvale recordings service
pardenvale reads recordings, transcripts, summaries, outlines and to-do lists
from the Pardenvale service: one authenticated request per run, strict checks
of the answer, text or JSON output, and an API key that never reaches any
output.")

set(CPACK_DEBIAN_SANDBOX_PACKAGE_NAME pardenvale-sandbox)
set(CPACK_DEBIAN_SANDBOX_PACKAGE_SUGGESTS pardenvale)
set(CPACK_DEBIAN_SANDBOX_DESCRIPTION "local stand-in for the Pardenvale recordings service
pardenvale-sandbox answers the service's read-only endpoints on 127.0.0.1 from
a built-in data set, for trying the pardenvale client without an account.")

include(CPack)
