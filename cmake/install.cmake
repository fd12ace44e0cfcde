# Install rules, in two components, and the Debian packages that CPack makes
# of them ("cpack -G DEB" in the build directory):
#   client   pardenvale, its manual page, its shell completions, copyright and
#            changelog: all that "cmake --install" installs unless told;
#   sandbox  pardenvale-sandbox, the local stand-in for the service, with its
#            manual page, copyright and changelog: only with
#            "cmake --install BUILD --component sandbox".
include(GNUInstallDirs)

set(dist ${PROJECT_SOURCE_DIR}/dist)

# Manual pages and changelogs go out compressed, as Debian keeps them.
find_program(GZIP_PROGRAM gzip REQUIRED)
function(pv_compressed source copy)
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${GZIP_PROGRAM} -9 -n -f ${copy}
    DEPENDS ${source}
    VERBATIM)
  file(RELATIVE_PATH name ${CMAKE_BINARY_DIR} ${copy})
  string(MAKE_C_IDENTIFIER ${name} target)
  add_custom_target(compress_${target} ALL DEPENDS ${copy}.gz)
endfunction()

# Installs the manual page `page` from dist/ with `component`.
function(pv_install_manpage page component)
  set(copy ${CMAKE_BINARY_DIR}/man/${page})
  pv_compressed(${dist}/${page} ${copy})
  install(FILES ${copy}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component}
          ${ARGN})
endfunction()

# Installs the copyright and changelog of `package` with `component`, where
# Debian looks for them. Native packages (no Debian revision) name the
# changelog changelog.gz.
function(pv_install_package_docs package component)
  set(copy ${CMAKE_BINARY_DIR}/doc/${package}/changelog)
  pv_compressed(${dist}/debian/changelog ${copy})
  install(FILES ${dist}/debian/copyright ${copy}.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} ${ARGN})
endfunction()

# The changelog's latest entry names the version the packages carry.
file(STRINGS ${dist}/debian/changelog latest_entry LIMIT_COUNT 1)
if(NOT latest_entry MATCHES "^pardenvale \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "dist/debian/changelog has no entry for version ${PROJECT_VERSION} at the top")
endif()

install(TARGETS pardenvale RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
pv_install_manpage(pardenvale.1 client)
pv_install_package_docs(pardenvale client)
# The recipes and their scripts, where Debian keeps a package's documents and
# examples.
install(FILES ${PROJECT_SOURCE_DIR}/docs/recipes.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pardenvale COMPONENT client)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/export-transcripts.sh
                 ${PROJECT_SOURCE_DIR}/examples/list-all.sh
                 ${PROJECT_SOURCE_DIR}/examples/retry-transient.sh
                 ${PROJECT_SOURCE_DIR}/examples/wait-for-processing.sh
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pardenvale/examples COMPONENT client)
# Where each shell looks for completions depends on the prefix, which is only
# known when installing: "cmake --install" uses the configured one or its
# --prefix, CPack /usr.
install(CODE "set(pv_completions_source \"${dist}/completions\")
include(\"${CMAKE_CURRENT_LIST_DIR}/install_completions.cmake\")"
        COMPONENT client)

install(TARGETS pardenvale-sandbox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sandbox
        EXCLUDE_FROM_ALL)
pv_install_manpage(pardenvale-sandbox.1 sandbox EXCLUDE_FROM_ALL)
pv_install_package_docs(pardenvale-sandbox sandbox EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME pardenvale)
set(CPACK_PACKAGE_VENDOR "Pardenvale")
set(CPACK_PACKAGE_CONTACT "Pardenvale maintainers <maintainers@users.noreply.c-seed-3a9f8891.example>")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# CPack installs with the real prefix into a staging DESTDIR, so the
# completions script sees /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client sandbox)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The packages are for the machine the programs run on, which is not the
# building one in a cross build: dpkg names the architecture of the
# compiler's multiarch triplet (x86_64-linux-gnu is amd64, aarch64-linux-gnu
# arm64).
find_program(DPKG_ARCHITECTURE_PROGRAM dpkg-architecture)
if(DPKG_ARCHITECTURE_PROGRAM AND CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(
    COMMAND ${DPKG_ARCHITECTURE_PROGRAM} -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
endif()
# Library dependencies are read off the binaries when cpack runs, by
# cmake/deb_depends.cmake rather than by CPack's own reading, which needs the
# file program and would list libcurl twice once its floor is added. The
# shlibs.local below raises that floor: libcurl's symbols file knows which
# functions the client calls, not which options it sets.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/deb_depends.cmake)
set(CPACK_PARDENVALE_DEB_DIR ${CMAKE_BINARY_DIR}/deb)
file(GENERATE OUTPUT ${CPACK_PARDENVALE_DEB_DIR}/binaries.cmake CONTENT
     "set(pv_client_binary \"$<TARGET_FILE:pardenvale>\")
set(pv_sandbox_binary \"$<TARGET_FILE:pardenvale-sandbox>\")
")
# dpkg-shlibdeps runs as in a source package, whose debian/control it needs
# (empty will do).
file(WRITE ${CPACK_PARDENVALE_DEB_DIR}/debian/control "")
file(WRITE ${CPACK_PARDENVALE_DEB_DIR}/debian/shlibs.local
     "libcurl 4 libcurl4 (>= ${PARDENVALE_CURL_MINIMUM})\n")

# Each description is the summary line, then the long text.
set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME pardenvale)
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS ca-certificates)
set(CPACK_DEBIAN_CLIENT_DESCRIPTION "command-line client for the Pardenvale recordings service
pardenvale reads recordings, transcripts, summaries, outlines and to-do lists
from the Pardenvale service: one authenticated request per run, strict checks
of the answer, text or JSON output, and an API key that never reaches any
output.")

set(CPACK_DEBIAN_SANDBOX_PACKAGE_NAME pardenvale-sandbox)
set(CPACK_DEBIAN_SANDBOX_PACKAGE_SUGGESTS pardenvale)
# Its https mode puts nghttpx in front of it, for HTTP/2.
set(CPACK_DEBIAN_SANDBOX_PACKAGE_RECOMMENDS nghttp2-proxy)
set(CPACK_DEBIAN_SANDBOX_DESCRIPTION "local stand-in for the Pardenvale recordings service
pardenvale-sandbox answers the service's read-only endpoints on the loopback
addresses from a built-in data set, with edge cases, faults, redirects and
recordings that advance with time on call, for trying and rehearsing the
pardenvale client without an account.")

include(CPack)
