# Configuring a build that embeds a real ISP firmware image needs the image's
# full CSI PLL table: without one (the table of the sources stands in) or with
# an empty one, configuring fails and names PRODUCER_ISP_PLL_TABLE; with a
# table of its own it passes. The image and its descriptor are scratch files:
# configuring reads neither.
#
# -DSOURCE_DIR=<the project's sources> -DWORK_DIR=<scratch directory>
file(REMOVE_RECURSE "${WORK_DIR}")
file(WRITE "${WORK_DIR}/image.bin" "scratch image")
file(WRITE "${WORK_DIR}/image.descriptor" "scratch descriptor\n")
file(COPY_FILE "${SOURCE_DIR}/data/isp_pll_table.tsv" "${WORK_DIR}/pll_table.tsv")

# Configures a scratch build named `name` with the image and `options`.
function(configure name result output)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/${name} -DPRODUCER_BUILD_TESTS=OFF
      -DPRODUCER_ISP_FIRMWARE_IMAGE=${WORK_DIR}/image.bin
      -DPRODUCER_ISP_FIRMWARE_DESCRIPTOR=${WORK_DIR}/image.descriptor ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} "${status}" PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

foreach(case no-table empty-table)
  if(case STREQUAL "empty-table")
    configure(${case} status out -DPRODUCER_ISP_PLL_TABLE=)
  else()
    configure(${case} status out)
  endif()
  # CMake folds a message's lines: the words are compared with single spaces.
  string(REGEX REPLACE "[ \t\r\n]+" " " words "${out}")
  if(status EQUAL 0)
    message(FATAL_ERROR "${case}: a real image configured without its PLL table:\n${out}")
  endif()
  string(FIND "${words}" "PRODUCER_ISP_FIRMWARE_IMAGE needs the full CSI PLL table of its firmware: set PRODUCER_ISP_PLL_TABLE to it" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${case}: configuring failed without naming PRODUCER_ISP_PLL_TABLE:\n${out}")
  endif()
endforeach()

configure(own-table status out -DPRODUCER_ISP_PLL_TABLE=${WORK_DIR}/pll_table.tsv)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "own-table: a real image with a PLL table of its own was refused:\n${out}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "A real image configures only with a PLL table of its own")
