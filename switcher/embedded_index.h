#pragma once
// The table that the build generates for the embedded files (see
// switcher/CMakeLists.txt). Only embedded_assets.cpp reads it.

#include <cstddef>
#include <string_view>

namespace tonvari::switcher::embedded {

struct EmbeddedFile {
  std::string_view path;
  const unsigned char* bytes;
  const std::size_t* size;
};

// Sorted by path (the build sorts the file list); ends with an empty row.
extern const EmbeddedFile kFiles[];
extern const std::size_t kFileCount;

}  // namespace tonvari::switcher::embedded
