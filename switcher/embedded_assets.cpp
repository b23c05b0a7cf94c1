/*
 * Finds an embedded file by its exact path with a binary search over the generated table, and
 * returns views of the built-in data without copying it.
 */
#include "switcher/embedded_assets.h"

#include <algorithm>
#include <string>

#include "switcher/embedded_index.h"

namespace tonvari::switcher {

Result<std::string_view> embeddedAsset(std::string_view path) {
  const embedded::EmbeddedFile* begin = embedded::kFiles;
  const embedded::EmbeddedFile* end = embedded::kFiles + embedded::kFileCount;
  // The search relies on kFiles being in ascending byte order of path.
  const embedded::EmbeddedFile* it = std::lower_bound(
      begin, end, path, [](const embedded::EmbeddedFile& f, std::string_view p) { return f.path < p; });
  // An absent path lands on the next larger one or on end, which must not be dereferenced.
  if (it == end || it->path != path) {
    return Error("embedded file " + std::string(path) + " does not exist", ErrorKind::notExist);
  }
  return std::string_view(reinterpret_cast<const char*>(it->bytes), *it->size);
}

std::vector<std::string_view> embeddedAssetPaths() {
  std::vector<std::string_view> out;
  out.reserve(embedded::kFileCount);
  for (size_t i = 0; i < embedded::kFileCount; ++i) out.push_back(embedded::kFiles[i].path);
  return out;
}

}  // namespace tonvari::switcher
