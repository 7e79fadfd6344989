# The simulated board is written from the other side of each interface: a
# source under sim/ includes, of the project's headers, only the simulator's
# own and what a real board provides as well, the operating system seam
# (platform/) and the camera driver's kernel interface
# (camera_mcu/driver_interface.h); its libraries link only each other, the
# seam and the thread library.
#
# -DSIM_DIR=<sim sources> -DLINKED=<the sim libraries' link libraries, ;-separated>
set(allowed_includes "^\"sim/" "^\"platform/" "^\"camera_mcu/driver_interface\\.h\"")
set(allowed_libraries "^sim(_[a-z_]+)?$" "^platform$" "^Threads::Threads$")

# Whether `text` matches one of the patterns named by `patterns`.
function(matches_one text patterns result)
  foreach(pattern IN LISTS ${patterns})
    if(text MATCHES "${pattern}")
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${result} FALSE PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources "${SIM_DIR}/*.h" "${SIM_DIR}/*.cpp")
set(faults "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*" "" included "${line}")
    matches_one("${included}" allowed_includes allowed)
    if(NOT allowed)
      file(RELATIVE_PATH name "${SIM_DIR}/.." "${source}")
      string(APPEND faults "\n  ${name}: ${line}")
    endif()
  endforeach()
endforeach()
foreach(library IN LISTS LINKED)
  matches_one("${library}" allowed_libraries allowed)
  if(NOT allowed)
    string(APPEND faults "\n  a simulator library links ${library}")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "The simulated board reuses product code:${faults}")
endif()
list(LENGTH sources count)
message(STATUS "${count} simulator sources checked")
