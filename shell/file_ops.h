#pragma once
// The file steps of the shell integration over platform/file.h: the
// permission bits of its folders and files, and writes that go through a
// temporary file beside the target and a rename.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file.h"
#include "support/error.h"

namespace tonvari::shell {

inline constexpr uint32_t kPrivateFolder = 0700;
inline constexpr uint32_t kPublicFolder = 0755;
inline constexpr uint32_t kPrivateFile = 0600;

// Writes `bytes` to a new temporary file beside `path` (".<name>.tmp-<digits>",
// permission bits `mode`), then renames it over `path`. The temporary file
// never remains.
Error writeFileReplacing(const std::string& path, std::string_view bytes, uint32_t mode);

// "<op> <path>: <message of ec>", of kind notExist for a missing file.
Error fileError(const char* op, const std::string& path, const std::error_code& ec);

}  // namespace tonvari::shell
