#pragma once
// A small type-safe formatter with the verbs of Go's fmt that the program's
// log and message formats use: %s %d %q %t %v %x %X %w %% with width, the '-'
// flag and zero padding (%08x, %3d). Mismatches print like Go
// ("%!d(string=abc)", "%!s(MISSING)", "%!(EXTRA ...)") instead of failing.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "support/error.h"

namespace tonvari {

class FmtArg {
 public:
  enum class Kind { text, signedInt, unsignedInt, floating, boolean, error };

  FmtArg(std::string_view s) : kind_(Kind::text), text_(s) {}      // NOLINT
  FmtArg(const std::string& s) : kind_(Kind::text), text_(s) {}    // NOLINT
  FmtArg(const char* s) : kind_(Kind::text), text_(s ? s : "") {}  // NOLINT
  FmtArg(bool b) : kind_(Kind::boolean), u_(b ? 1 : 0) {}          // NOLINT
  FmtArg(double d) : kind_(Kind::floating), d_(d) {}               // NOLINT
  FmtArg(float d) : kind_(Kind::floating), d_(d) {}                // NOLINT
  FmtArg(const Error& e) : kind_(Kind::error), error_(&e) {}       // NOLINT
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>,
                                      int> = 0>
  FmtArg(T v) {  // NOLINT
    if constexpr (std::is_signed_v<T>) {
      kind_ = Kind::signedInt;
      i_ = static_cast<int64_t>(v);
    } else {
      kind_ = Kind::unsignedInt;
      u_ = static_cast<uint64_t>(v);
    }
  }

  Kind kind() const { return kind_; }
  std::string_view text() const { return text_; }
  int64_t signedValue() const { return i_; }
  uint64_t unsignedValue() const { return u_; }
  double floatValue() const { return d_; }
  bool boolValue() const { return u_ != 0; }
  const Error& error() const { return *error_; }

 private:
  Kind kind_ = Kind::text;
  std::string_view text_;
  int64_t i_ = 0;
  uint64_t u_ = 0;
  double d_ = 0;
  const Error* error_ = nullptr;
};

std::string formatArgs(std::string_view format, std::span<const FmtArg> args);

template <class... A>
std::string format(std::string_view f, const A&... a) {
  if constexpr (sizeof...(A) == 0) {
    return formatArgs(f, {});
  } else {
    const FmtArg args[] = {FmtArg(a)...};
    return formatArgs(f, args);
  }
}

// Builds an error whose text is format(f, a...). The first Error argument
// consumed by a %w verb becomes the wrapped cause (%w prints like %v).
Error errorfArgs(std::string_view format, std::span<const FmtArg> args);

template <class... A>
Error errorf(std::string_view f, const A&... a) {
  if constexpr (sizeof...(A) == 0) {
    return errorfArgs(f, {});
  } else {
    const FmtArg args[] = {FmtArg(a)...};
    return errorfArgs(f, args);
  }
}

// Go's strconv.Quote: a double-quoted string literal; printable Unicode kept,
// \a \b \f \n \r \t \v \\ \" escaped, other control and non-printable runes as
// \x.. \u.... \U........, bytes that are not valid UTF-8 as \x...
std::string quote(std::string_view s);

}  // namespace tonvari
