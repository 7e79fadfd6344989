# The producer library (.cti) and its twin with the simulated board built in.
#
# Each library is the C interface's exports (object files, so that every one is
# kept although nothing inside calls it), the program entry and the library's
# composition root, which GCInitLib calls to hand the identity and the
# factories down; the subsystems are linked statically. Only the GenTL
# functions listed in gentl/exports.map leave the library.

set(PRODUCER_FILE_NAME "VeltraXeloGenTL")
set(PRODUCER_EXPORT_MAP "${PROJECT_SOURCE_DIR}/gentl/exports.map")

# add_producer_library(<target> <file-name suffix> ROOT <source> LIBS <targets...> [EXPORT_MAP <file>])
function(add_producer_library target suffix)
  cmake_parse_arguments(LIBRARY "" "ROOT;EXPORT_MAP" "LIBS" ${ARGN})
  if(NOT LIBRARY_EXPORT_MAP)
    set(LIBRARY_EXPORT_MAP "${PRODUCER_EXPORT_MAP}")
  endif()
  add_library(${target} SHARED ${PROJECT_SOURCE_DIR}/composition/program_entry.cpp ${LIBRARY_ROOT})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${PRODUCER_FILE_NAME}${suffix}"
    SUFFIX ".cti"
    LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/lib"
    LINK_DEPENDS "${LIBRARY_EXPORT_MAP}")
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${target} PRIVATE gentl ${LIBRARY_LIBS} Threads::Threads ${CMAKE_DL_LIBS})
  target_link_options(${target} PRIVATE
    "LINKER:--version-script=${LIBRARY_EXPORT_MAP}"
    "LINKER:-e,PrintVersionBanner"
    "LINKER:--no-undefined")
endfunction()

add_producer_library(producer ""
  ROOT ${PROJECT_SOURCE_DIR}/composition/product_root.cpp
  LIBS product_composition)
# The twin exports the GenTL functions and the simulated board's controls a
# test consumer drives.
file(READ "${PRODUCER_EXPORT_MAP}" gentl_exports)
string(REPLACE "  local:" "    VeltraSimSetTriggerLine;\n  local:" sim_exports "${gentl_exports}")
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/sim_exports.map" CONTENT "${sim_exports}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PRODUCER_EXPORT_MAP}")
add_producer_library(producer_sim "-sim"
  ROOT ${PROJECT_SOURCE_DIR}/composition/sim_twin_root.cpp
  LIBS product_composition sim
  EXPORT_MAP "${PROJECT_BINARY_DIR}/sim_exports.map")

# Only the product is installed, into the GenTL producer directory under the
# install prefix; a consumer finds it through GENICAM_GENTL64_PATH. It keeps
# the execute permission that lets it print its banner, which CMake otherwise
# drops from shared libraries on Debian.
set(PRODUCER_GENTL_INSTALL_DIR "lib/genicam/gentl64")
install(TARGETS producer
  LIBRARY DESTINATION ${PRODUCER_GENTL_INSTALL_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
