# Cross build for 64-bit Windows with mingw-w64 (posix thread model, so that
# std::thread and std::mutex exist). Test executables run under Wine through
# the wrapper below, in a Wine prefix of the build tree.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TONVARI_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TONVARI_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TONVARI_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TONVARI_MINGW_PREFIX}-windres)

# Search only mingw's own root for headers, libraries and packages, so that
# /usr/include (whose Linux headers would shadow mingw's) is never found;
# programs (generators, python) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TONVARI_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable of this tree runs through wine-run.sh: a sandboxed HOME,
# WINEPREFIX and XDG_RUNTIME_DIR under <build>/wine, and a warm wine server.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wine")
