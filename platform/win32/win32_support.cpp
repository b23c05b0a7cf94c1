#include "platform/win32/win32_support.h"

#include <cwchar>

#include "support/utf.h"

namespace tonvari::platform::win32 {

std::wstring toWide(std::string_view utf8) {
  const std::u16string u = utf8ToUtf16(utf8);
  return std::wstring(u.begin(), u.end());
}

std::string fromWide(std::wstring_view wide) {
  return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::string fromWide(const wchar_t* wide) {
  if (wide == nullptr) return std::string();
  return fromWide(std::wstring_view(wide, std::wcslen(wide)));
}

std::string systemErrorText(DWORD code) {
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_IGNORE_INSERTS;
  wchar_t buf[1024];
  DWORD n = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buf,
                           static_cast<DWORD>(std::size(buf)), nullptr);
  if (n == 0) {
    n = FormatMessageW(flags, nullptr, code, 0, buf, static_cast<DWORD>(std::size(buf)), nullptr);
  }
  if (n == 0) return "winapi error #" + std::to_string(code);
  while (n > 0 && (buf[n - 1] == L'\n' || buf[n - 1] == L'\r')) --n;
  return fromWide(std::wstring_view(buf, n));
}

Error systemError(DWORD code) { return Error(systemErrorText(code)); }

Error lastSystemError() { return systemError(GetLastError()); }

namespace {

// One argument in the quoting CommandLineToArgvW undoes: as it is when it
// is not empty and holds no white space or quote; otherwise in quotes, where
// a run of backslashes is doubled when a quote (an escaped one or the closing
// one) follows it, and kept as it is elsewhere.
void appendQuotedArg(std::wstring& out, std::wstring_view arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    out += arg;
    return;
  }
  out += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
}

}  // namespace

std::wstring buildCommandLine(std::string_view program, const std::vector<std::string>& args) {
  // The program name is read by simpler rules (quotes group, backslashes are
  // plain), and a Windows path cannot hold a quote: it is quoted as it is.
  std::wstring line = L"\"" + toWide(program) + L"\"";
  for (const std::string& a : args) {
    line += L' ';
    appendQuotedArg(line, toWide(a));
  }
  return line;
}

FARPROC lookupSystemFunction(const wchar_t* module, const char* name, DWORD* error) {
  *error = 0;
  HMODULE m = GetModuleHandleW(module);
  if (m == nullptr) m = LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (m == nullptr) {
    *error = GetLastError();
    return nullptr;
  }
  FARPROC p = GetProcAddress(m, name);
  if (p == nullptr) *error = GetLastError();
  return p;
}

}  // namespace tonvari::platform::win32
