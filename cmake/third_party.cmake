# nlohmann/json and stb are header-only. Natively they are used where Debian
# puts them; for the Windows build they are copied into an include folder of
# their own under the build tree, never /usr/include itself.
set(TONVARI_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann/json is missing: apt-get install nlohmann-json3-dev")
endif()
file(COPY /usr/include/nlohmann DESTINATION ${TONVARI_THIRD_PARTY_INCLUDE})
if(EXISTS /usr/include/stb/stb_image.h)
  file(COPY /usr/include/stb DESTINATION ${TONVARI_THIRD_PARTY_INCLUDE})
endif()
add_library(tonvari_json_headers INTERFACE)
target_include_directories(tonvari_json_headers SYSTEM INTERFACE ${TONVARI_THIRD_PARTY_INCLUDE})
