# GoogleTest: Debian's build natively; built from /usr/src/googletest for the
# Windows tree. Test executables of the Windows tree run under Wine through
# CMAKE_CROSSCOMPILING_EMULATOR (set by the toolchain file).
if(CMAKE_CROSSCOMPILING)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(TONVARI_GTEST_MAIN gmock_main)
else()
  find_package(GTest REQUIRED)
  set(TONVARI_GTEST_MAIN GTest::gmock_main)
endif()

# tonvari_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>])
# One GoogleTest executable, registered with ctest as one test.
function(tonvari_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ${TONVARI_GTEST_MAIN})
  if(CMAKE_CROSSCOMPILING)
    target_link_options(${T_NAME} PRIVATE -static)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1)
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 300)
endfunction()
