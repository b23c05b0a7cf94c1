#pragma once
// Error values and Result<T>. No exception leaves a function of the program:
// an operation returns an Error (possibly empty) or a Result<T>.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tonvari {

// The few kinds of failure that callers tell apart. Everything else is `generic`.
enum class ErrorKind {
  generic,
  notExist,       // a file or folder that does not exist
  alreadyExists,  // a new file's name is taken
  busy,           // another process holds the file open (Windows' sharing rules)
  tooLarge,       // a file or a line over the limit its reader was given
  timedOut,       // a wait that reached its time limit
  endOfStream,    // a pipe or stream that ended before the data asked for
  cancelled,      // a wait that another thread ended on purpose
  storePending,   // a store save whose result is not confirmed yet
  storeRejected,  // a store save the engine refused
  storeServerSavedWarning,
};

class [[nodiscard]] Error {
 public:
  Error() = default;  // no error
  explicit Error(std::string text, ErrorKind kind = ErrorKind::generic);
  // An error whose text is `text` and which wraps `cause` (the text is expected
  // to show the cause already, as errorf's %w does).
  Error(std::string text, const Error& cause, ErrorKind kind = ErrorKind::generic);

  explicit operator bool() const { return data_ != nullptr; }
  bool ok() const { return data_ == nullptr; }

  // The full text; empty for no error.
  const std::string& text() const;
  ErrorKind kind() const;
  // The wrapped cause, or an empty error.
  Error cause() const;
  // Whether this error or any error it wraps has `kind`.
  bool is(ErrorKind kind) const;
  // Whether `other` (the same object) is this error or one it wraps.
  bool wraps(const Error& other) const;

  // A copy that also carries named facts for code (a request id, a status);
  // the text is unchanged.
  Error withDetails(std::vector<std::pair<std::string, std::string>> details) const;
  // The fact named `key` of the first error in the chain that carries one
  // with that name; empty when none does.
  std::string detail(std::string_view key) const;
  // The first error in the chain of `kind`, or an empty error.
  Error find(ErrorKind kind) const;

  friend bool operator==(const Error& a, const Error& b) { return a.data_ == b.data_; }

 private:
  struct Data {
    std::string text;
    ErrorKind kind = ErrorKind::generic;
    std::shared_ptr<const Data> cause;
    std::vector<std::pair<std::string, std::string>> details;
  };
  explicit Error(std::shared_ptr<const Data> d) : data_(std::move(d)) {}
  std::shared_ptr<const Data> data_;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}      // NOLINT: implicit by design
  Result(Error error) : v_(std::move(error)) {}  // NOLINT: must not be empty

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  // The error, or an empty error for a value.
  Error error() const { return ok() ? Error() : std::get<1>(v_); }
  T valueOr(T fallback) const { return ok() ? std::get<0>(v_) : std::move(fallback); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace tonvari
