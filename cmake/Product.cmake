# The producer library (.cti) and its twin with the simulated board built in.
#
# Both link every subsystem statically; only the GenTL functions listed in
# gentl/exports.map leave the library. The C interface library is linked whole
# so that the exports are kept although nothing inside references them.

set(PRODUCER_FILE_NAME "VeltraXeloGenTL")
set(PRODUCER_EXPORT_MAP "${PROJECT_SOURCE_DIR}/gentl/exports.map")

function(add_producer_library target suffix)
  add_library(${target} SHARED ${PROJECT_SOURCE_DIR}/gentl/program_entry.cpp)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${PRODUCER_FILE_NAME}${suffix}"
    SUFFIX ".cti"
    LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/lib"
    LINK_DEPENDS "${PRODUCER_EXPORT_MAP}")
  target_link_libraries(${target} PRIVATE
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,gentl>"
    ${ARGN}
    Threads::Threads ${CMAKE_DL_LIBS})
  target_link_options(${target} PRIVATE
    "LINKER:--version-script=${PRODUCER_EXPORT_MAP}"
    "LINKER:-e,PrintVersionBanner"
    "LINKER:--no-undefined")
endfunction()

# The camera device's interface becomes the system module's interface factory
# when the library loads (a static initialiser, hence linked whole).
set(PRODUCER_CAMERA_DEVICE camera_device)
if(TARGET camera_device_registration)
  set(PRODUCER_CAMERA_DEVICE "$<LINK_LIBRARY:WHOLE_ARCHIVE,camera_device_registration>")
endif()

add_producer_library(producer "" ${PRODUCER_CAMERA_DEVICE})
add_producer_library(producer_sim "-sim" ${PRODUCER_CAMERA_DEVICE} "$<LINK_LIBRARY:WHOLE_ARCHIVE,sim_installer>")
