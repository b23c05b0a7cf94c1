# GoogleTest: Debian's build natively; built from /usr/src/googletest for the
# Windows tree. Test executables of the Windows tree run under Wine through
# CMAKE_CROSSCOMPILING_EMULATOR (set by the toolchain file).
if(CMAKE_CROSSCOMPILING)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  # SYSTEM: its headers are third-party code, outside the project's warnings.
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(target gtest gtest_main gmock gmock_main)
    target_compile_options(${target} PRIVATE -Wno-error)
  endforeach()
  set(TONVARI_GTEST_MAIN gmock_main)

  # Every Windows test runs in the Wine sandbox of this build tree. The
  # fixture creates the prefix once (before any test, so parallel tests never
  # race on it), keeps a wine server warm for the run and stops it at the end.
  # Its wine_session holds Wine's session processes (services, desktop) for
  # the run, started with no test's output attached (tests/wine/wine_session.cpp).
  set(TONVARI_WINE_SANDBOX ${CMAKE_BINARY_DIR}/wine)
  add_executable(wine_session ${CMAKE_SOURCE_DIR}/tests/wine/wine_session.cpp)
  target_link_libraries(wine_session PRIVATE user32)
  target_link_options(wine_session PRIVATE -static -municode -mwindows)
  add_test(NAME wine_prefix_setup
    COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/wine-fixture.sh setup ${TONVARI_WINE_SANDBOX}
      $<TARGET_FILE:wine_session>)
  set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  add_test(NAME wine_prefix_cleanup
    COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/wine-fixture.sh cleanup ${TONVARI_WINE_SANDBOX})
  set_tests_properties(wine_prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)

  # The sound hardware of the tests that need a sound server: a PulseAudio
  # daemon of the sandbox with the null devices of tests/wine/pulse_seat.pa.
  # Such a test requires the fixture "pulse" and sets
  # PULSE_SERVER=${TONVARI_PULSE_SERVER} in its environment.
  set(TONVARI_PULSE_SERVER unix:${TONVARI_WINE_SANDBOX}/run/pulse/native)
  add_test(NAME wine_pulse_setup
    COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/wine-fixture.sh pulse-setup ${TONVARI_WINE_SANDBOX}
      ${CMAKE_SOURCE_DIR}/tests/wine/pulse_seat.pa)
  set_tests_properties(wine_pulse_setup PROPERTIES FIXTURES_SETUP pulse TIMEOUT 60)
  add_test(NAME wine_pulse_cleanup
    COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/wine-fixture.sh pulse-cleanup ${TONVARI_WINE_SANDBOX})
  set_tests_properties(wine_pulse_cleanup PROPERTIES FIXTURES_CLEANUP pulse TIMEOUT 60)
else()
  find_package(GTest REQUIRED)
  set(TONVARI_GTEST_MAIN GTest::gmock_main)
endif()

# Locks of the Windows tests that share the sandbox: wine_display for the
# tests that open windows on its display, wine_audio for those whose Wine
# processes reach its sound server or the stand-in's registration, and
# wine_switch_signal for those that run a command-line switch or the agent
# apply (they look for the desktop's switcher window and stop its startup
# guard or make it read the configuration again) and for every test whose
# switcher or settings window such a message would disturb.

# tonvari_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [SIM_AUDIO] [SIM_SHELL])
# One GoogleTest executable, registered with ctest as one test. SIM_AUDIO: the
# tests drive the simulated seat's audio; in the Windows tree the executable
# then links that audio instead of Core Audio (as Tonvari-sim.exe does) and
# real Windows for everything else. SIM_SHELL: likewise for the simulated
# shell links and registry.
#
# A test's own sources are built for a quick compile rather than for speed:
# the code generation of GoogleTest's macros at -O2 with full debug
# information is most of a tree's build time, and the tests run in seconds
# either way. Line tables stay, for the sanitizers' and debuggers' traces.
# GoogleTest's headers are precompiled once and reused by every test.
set(TONVARI_TEST_COMPILE_OPTIONS "-Og;-g1" CACHE STRING "Compile options of the tests' own sources")
add_library(tonvari_test_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/test_pch.cpp)
target_link_libraries(tonvari_test_pch PRIVATE ${TONVARI_GTEST_MAIN})
target_compile_options(tonvari_test_pch PRIVATE ${TONVARI_TEST_COMPILE_OPTIONS})
target_precompile_headers(tonvari_test_pch PRIVATE <gmock/gmock.h> <gtest/gtest.h> <string> <vector> <map>
  <memory> <optional> <functional> <filesystem>)

function(tonvari_add_test)
  cmake_parse_arguments(T "SIM_AUDIO;SIM_SHELL" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ${TONVARI_GTEST_MAIN})
  target_compile_options(${T_NAME} PRIVATE ${TONVARI_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${T_NAME} REUSE_FROM tonvari_test_pch)
  if(CMAKE_CROSSCOMPILING)
    target_link_options(${T_NAME} PRIVATE -static)
    if(T_SIM_AUDIO)
      set_target_properties(${T_NAME} PROPERTIES TONVARI_AUDIO sim)
    endif()
    if(T_SIM_SHELL)
      set_target_properties(${T_NAME} PROPERTIES TONVARI_SHELL sim)
    endif()
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1)
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 300)
  if(CMAKE_CROSSCOMPILING)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()
