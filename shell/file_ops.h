#pragma once
// The file steps of the shell integration: whole-file reads, writes that go
// through a temporary file in the target folder and a rename, and folders
// created with their permission bits. Errors read like "open <path>: <why>".

#include <filesystem>
#include <string>

#include "support/error.h"

namespace tonvari::shell {

// The whole file. A missing file is an error of kind notExist.
Result<std::string> readFileBytes(const std::string& path);

// Writes `bytes` to a new temporary file beside `path` (permission bits
// `perms`), then renames it over `path`. The temporary file never remains.
Error writeFileReplacing(const std::string& path, const std::string& bytes, std::filesystem::perms perms);

// Creates `path` and its missing parents; the folders created get `perms`.
Error makeDirs(const std::string& path, std::filesystem::perms perms);

// "<op> <path>: <message of ec>", of kind notExist for a missing file.
Error fileError(const char* op, const std::string& path, const std::error_code& ec);

// Decimal digits that make a temporary name unlikely to be taken.
std::string randomDigits();

inline constexpr std::filesystem::perms kPrivateFolder = std::filesystem::perms::owner_all;  // 0700
inline constexpr std::filesystem::perms kPublicFolder = static_cast<std::filesystem::perms>(0755);
inline constexpr std::filesystem::perms kPrivateFile =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;  // 0600

}  // namespace tonvari::shell
