# The simulated board is written from the other side of each interface: no
# source under sim/ includes a header of the product's own logic, and none of
# its libraries links one. What a real board provides as well, the operating
# system seam (platform/) and the camera driver's kernel interface
# (camera_mcu/driver_interface.h), it may use.
#
# -DSIM_DIR=<sim sources> -DLINKED=<the sim libraries' link libraries, ;-separated>
set(product_dirs capture isp_registers camera_device camera_module gentl)

file(GLOB_RECURSE sources "${SIM_DIR}/*.h" "${SIM_DIR}/*.cpp")
set(faults "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    foreach(dir IN LISTS product_dirs)
      if(line MATCHES "\"${dir}/")
        file(RELATIVE_PATH name "${SIM_DIR}/.." "${source}")
        string(APPEND faults "\n  ${name}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
foreach(library IN LISTS LINKED)
  foreach(dir IN LISTS product_dirs)
    if(library MATCHES "^${dir}")
      string(APPEND faults "\n  a simulator library links ${library}")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "The simulated board reuses product code:${faults}")
endif()
list(LENGTH sources count)
message(STATUS "${count} simulator sources checked")
