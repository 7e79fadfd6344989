# add_producer_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
#
# One GoogleTest executable; its cases are discovered when ctest runs, so the
# build stays parallel. Label "threads" marks tests the ThreadSanitizer job runs.
# Target producer_tests builds every test executable, producer_<label>_tests
# those with the label.
find_package(GTest REQUIRED)
include(GoogleTest)
add_custom_target(producer_tests)

# GoogleTest's headers are compiled once into a precompiled header that every
# test executable reuses. A precompiled header serves only compilations with
# the same -pthread setting, and some tests get -pthread from the libraries
# they use, so every test compiles with it.
add_executable(producer_test_pch EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/test_pch_main.cpp)
target_link_libraries(producer_test_pch PRIVATE GTest::gtest GTest::gmock Threads::Threads)
target_compile_options(producer_test_pch PRIVATE -pthread)
target_precompile_headers(producer_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)

function(add_producer_test name)
  cmake_parse_arguments(TEST "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${TEST_SOURCES})
  target_link_libraries(${name} PRIVATE ${TEST_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -pthread)
  target_precompile_headers(${name} REUSE_FROM producer_test_pch)
  add_dependencies(producer_tests ${name})
  foreach(label IN LISTS TEST_LABELS)
    if(NOT TARGET producer_${label}_tests)
      add_custom_target(producer_${label}_tests)
    endif()
    add_dependencies(producer_${label}_tests ${name})
  endforeach()
  set(properties TIMEOUT 300)
  if(TEST_LABELS)
    list(APPEND properties LABELS "${TEST_LABELS}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
