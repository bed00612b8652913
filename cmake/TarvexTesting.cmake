# GoogleTest: the machine's package natively; built from Debian's googletest sources for mingw.
if(WIN32)
  set(TARVEX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "googletest sources to build for the cross build")
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TARVEX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# tarvex_add_gtest(name SOURCES ... LIBS ...): one test executable whose cases CTest lists one by one.
function(tarvex_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main tarvex_warnings)
  if(WIN32)
    # Listing cases would start Wine once per executable at build time; one CTest entry each instead.
    add_test(NAME ${name} COMMAND ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
  endif()
endfunction()
