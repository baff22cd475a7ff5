# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) for the package of a cross build, once
# the files are staged: the library dependencies of the program, found by
# dpkg-shlibdeps among the cross compiler's libraries for the package's
# architecture. Their packages (libc6-armhf-cross, libstdc++6:armhf) are named
# as the target has them (libc6, libstdc++6).
set(program "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/callerscope")
set(arch "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
set(work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/debian")
file(WRITE "${work}/debian/control" "")
set(search)
foreach(dir IN LISTS CPACK_CALLERSCOPE_LIBRARY_DIRS)
  list(APPEND search "-l${dir}")
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${arch} dpkg-shlibdeps -O ${search} ${program}
  WORKING_DIRECTORY "${work}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT output MATCHES "^shlibs:Depends=")
  message(FATAL_ERROR "dpkg-shlibdeps found no dependencies for ${arch}:\n${errors}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" depends "${output}")
string(REPLACE ":${arch}" "" depends "${depends}")
string(REPLACE "-${arch}-cross" "" depends "${depends}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
message(STATUS "CPackDeb: dependencies for ${arch}: ${depends}")
