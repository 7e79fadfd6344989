# The simulator's boundary check fails for what it must refuse: a scratch
# simulator that includes headers of the logging, the embedded data and the
# camera microcontroller's product code and links their libraries is refused
# with each named; one that keeps to what is allowed passes.
#
# -DCHECK=<simulator_boundary_check.cmake> -DWORK_DIR=<scratch directory>
set(sim_dir "${WORK_DIR}/sim")
file(REMOVE_RECURSE "${WORK_DIR}")

function(run_check linked result output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSIM_DIR=${sim_dir} "-DLINKED=${linked}" -P ${CHECK}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} "${status}" PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

file(WRITE "${sim_dir}/allowed.cpp" [[
#include <vector>
#include "sim/board.h"
#include "platform/os.h"
#include "camera_mcu/driver_interface.h"
]])
run_check("sim_core;platform;Threads::Threads" status out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "An allowed simulator was refused:\n${out}")
endif()

set(refused_includes
  "logging/device_log.h"
  "data/embedded_documents.h"
  "camera_mcu/abrm_device.h"
  "capture/pfnc.h")
set(refused_libraries logging data camera_mcu)
foreach(header IN LISTS refused_includes)
  file(APPEND "${sim_dir}/camera/reuses.h" "#include \"${header}\"\n")
endforeach()
run_check("sim_core;platform;logging;data;camera_mcu" status out)
if(status EQUAL 0)
  message(FATAL_ERROR "A simulator that reuses product code passed:\n${out}")
endif()
foreach(header IN LISTS refused_includes)
  string(FIND "${out}" "sim/camera/reuses.h: #include \"${header}\"" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The refusal does not name the include of ${header}:\n${out}")
  endif()
endforeach()
foreach(library IN LISTS refused_libraries)
  string(FIND "${out}" "a simulator library links ${library}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The refusal does not name the library ${library}:\n${out}")
  endif()
endforeach()
message(STATUS "The boundary check refuses product code and passes the simulator's own")
