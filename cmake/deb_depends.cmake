# Read by cpack before each generator: for the Debian packages, sets each
# package's Depends to what dpkg-shlibdeps reads off its binary in the build
# tree, for the packages' architecture (a cross build's libraries, not the
# building machine's), with the floors of the build's debian/shlibs.local
# over the libraries' own.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(NOT DPKG_SHLIBDEPS_PROGRAM)
  message(FATAL_ERROR "The packages' dependencies are read by dpkg-shlibdeps, from dpkg-dev")
endif()
if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
endif()
include(${CPACK_PARDENVALE_DEB_DIR}/binaries.cmake)

function(pv_read_depends component binary)
  execute_process(
    COMMAND ${DPKG_SHLIBDEPS_PROGRAM} -O ${binary}
    WORKING_DIRECTORY ${CPACK_PARDENVALE_DEB_DIR}
    OUTPUT_VARIABLE substvars OUTPUT_STRIP_TRAILING_WHITESPACE
    # It warns that the binary is not in a package's folder yet, which is
    # the point of reading it here.
    ERROR_VARIABLE warnings
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-shlibdeps ${binary}: ${warnings}")
  endif()
  string(REGEX REPLACE "^shlibs:Depends=" "" depends "${substvars}")
  set(CPACK_DEBIAN_${component}_PACKAGE_DEPENDS "${depends}" PARENT_SCOPE)
endfunction()
pv_read_depends(CLIENT ${pv_client_binary})
pv_read_depends(SANDBOX ${pv_sandbox_binary})
