#pragma once
// Paths are UTF-8 text in the program; std::filesystem::path is built from
// UTF-8 explicitly, because a narrow string on Windows is read in the ANSI
// code page.

#include <filesystem>
#include <string>
#include <string_view>

namespace tonvari {

inline std::filesystem::path pathFromUtf8(std::string_view s) {
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

inline std::string pathToUtf8(const std::filesystem::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

// a + separator + b, using the platform's preferred separator.
inline std::string joinPath(std::string_view a, std::string_view b) {
  return pathToUtf8(pathFromUtf8(a) / pathFromUtf8(b));
}

// The last element of a path ("" for a path ending in a separator).
inline std::string baseName(std::string_view p) { return pathToUtf8(pathFromUtf8(p).filename()); }

// The folder part of a path.
inline std::string dirName(std::string_view p) { return pathToUtf8(pathFromUtf8(p).parent_path()); }

// The path lexically normal (".", ".." and repeated separators resolved, the
// platform's separator), without a trailing separator except the one of a
// root (such as "/", a drive's "C:\" or a share's "\\server\"); "" gives ".".
inline std::string cleanPath(std::string_view p) {
  if (p.empty()) return ".";
  const std::filesystem::path n = pathFromUtf8(p).lexically_normal();
  std::string s = pathToUtf8(n);
  const size_t root = pathToUtf8(n.root_path()).size();
  while (s.size() > root && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s.empty() ? "." : s;
}

}  // namespace tonvari
