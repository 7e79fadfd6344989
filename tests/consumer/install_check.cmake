# cmake -DBUILD_DIR=... -DPREFIX=... -DEXPECTED=<file under the prefix>
#       [-DEMULATOR=...] -P install_check.cmake
#
# Installs the build into a fresh prefix, expects the one file EXPECTED and
# nothing else there, and runs it as a program, which prints the banner.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  OUTPUT_VARIABLE output ERROR_VARIABLE output
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

file(GLOB_RECURSE installed RELATIVE "${PREFIX}" LIST_DIRECTORIES false "${PREFIX}/*")
if(NOT installed STREQUAL EXPECTED)
  message(FATAL_ERROR "installed '${installed}', expected '${EXPECTED}' alone")
endif()

execute_process(
  COMMAND ${EMULATOR} "${PREFIX}/${EXPECTED}"
  OUTPUT_VARIABLE banner ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT banner MATCHES "^Veltra XELO GenTL Producer by Veltra\n")
  message(FATAL_ERROR "the installed file did not print its banner (${result}):\n${banner}${errors}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
