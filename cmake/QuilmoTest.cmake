# add_quilmo_test(NAME SOURCES... LIBS lib...): one GoogleTest executable,
# registered with CTest test by test.
if(CMAKE_CROSSCOMPILING)
  # No packaged GoogleTest for MinGW: build Debian's sources for the target.
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(QUILMO_GTEST_LIBS gtest gtest_main)
else()
  find_package(GTest REQUIRED)
  set(QUILMO_GTEST_LIBS GTest::gtest GTest::gtest_main)
endif()
include(GoogleTest)

function(add_quilmo_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${QUILMO_GTEST_LIBS})
  # Wine can take seconds to start a program: give the listing time.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
