// The child of the piped-process tests. Reads lines from its standard input
// and answers each on its standard output:
//   cwd              its working folder (UTF-8)
//   args             its arguments after the program, joined by "|"
//   exit N           ends with exit code N, answering nothing
//   noise N          writes N bytes to its standard error, then "noise done"
//   big N            a line of N 'x'
//   partial TEXT     writes TEXT without a newline and ends with code 0
//   halves TEXT      writes the first half of TEXT now, and the rest with its
//                    newline when the next line comes (that line is not answered)
//   hang             stops reading and answering (until it is killed)
//   anything else    the line itself
// At the end of its input it ends with code 0.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "platform/win32/win32.h"
#include <shellapi.h>
#endif

namespace {

void answer(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The arguments after the program as UTF-8 (narrow argv on Windows is in the
// ANSI code page).
std::string argumentsJoined(int argc, char** argv) {
  std::string all;
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  for (int i = 1; wide != nullptr && i < n; i++) {
    const int len = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string a(static_cast<size_t>(len > 0 ? len - 1 : 0), '\0');
    if (len > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, a.data(), len, nullptr, nullptr);
    all += (i > 1 ? "|" : "") + a;
  }
  if (wide != nullptr) LocalFree(wide);
#else
  for (int i = 1; i < argc; i++) all += (i > 1 ? "|" : "") + std::string(argv[i]);
#endif
  return all;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::string line, rest2;
  for (int c; (c = std::fgetc(stdin)) != EOF;) {
    if (c != '\n') {
      line.push_back(static_cast<char>(c));
      continue;
    }
    if (!rest2.empty()) {
      answer(rest2);
      rest2.clear();
      line.clear();
      continue;
    }
    const std::string cmd = line.substr(0, line.find(' '));
    const std::string rest = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
    if (cmd == "cwd") {
      const std::u8string u = std::filesystem::current_path().u8string();
      answer(std::string(u.begin(), u.end()));
    } else if (cmd == "args") {
      answer(argumentsJoined(argc, argv));
    } else if (cmd == "exit") {
      return std::atoi(rest.c_str());
    } else if (cmd == "noise") {
      const std::string noise(static_cast<size_t>(std::atol(rest.c_str())), 'e');
      std::fwrite(noise.data(), 1, noise.size(), stderr);
      std::fflush(stderr);
      answer("noise done");
    } else if (cmd == "big") {
      answer(std::string(static_cast<size_t>(std::atol(rest.c_str())), 'x'));
    } else if (cmd == "hang") {
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    } else if (cmd == "partial") {
      std::fwrite(rest.data(), 1, rest.size(), stdout);
      std::fflush(stdout);
      return 0;
    } else if (cmd == "halves" && rest.size() >= 2) {
      std::fwrite(rest.data(), 1, rest.size() / 2, stdout);
      std::fflush(stdout);
      rest2 = rest.substr(rest.size() / 2);
    } else {
      answer(line);
    }
    line.clear();
  }
  return 0;
}
