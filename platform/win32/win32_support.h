#pragma once
// Small helpers of the Windows backend: UTF-8 <-> UTF-16 for the W functions,
// the system's text for an error code, and system functions bound by name at
// first use, so that a function Windows lacks fails only the call needing it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32/win32.h"
#include "support/error.h"

namespace tonvari::platform::win32 {

std::wstring toWide(std::string_view utf8);
std::string fromWide(std::wstring_view wide);
std::string fromWide(const wchar_t* wide);  // null-terminated; null gives ""

// The system's message for `code` (a Win32 error or an HRESULT), in English
// where the system has it, without the trailing line break: "Access is
// denied." Unknown codes give "winapi error #<code>".
std::string systemErrorText(DWORD code);
// An Error whose text is systemErrorText(code).
Error systemError(DWORD code);
// systemError(GetLastError()).
Error lastSystemError();

// The command line CreateProcessW gets for `program` and `args`, written so
// that CommandLineToArgvW (and the C runtime) read back exactly `program`
// followed by `args`.
std::wstring buildCommandLine(std::string_view program, const std::vector<std::string>& args);

// The address of `name` in the system DLL `module` (already loaded, or loaded
// from the system folder only), or null with the lookup's error in *error.
FARPROC lookupSystemFunction(const wchar_t* module, const char* name, DWORD* error);

// A system function bound on construction. Keep instances as function-local
// statics: construction happens once, at the first call, and is thread-safe.
//   static const SystemFunction<decltype(&::FindWindowW)> findWindowW(L"user32.dll", "FindWindowW");
//   if (!findWindowW) return findWindowW.bindError();
template <class F>
class SystemFunction {
 public:
  SystemFunction(const wchar_t* module, const char* name) {
    FARPROC p = lookupSystemFunction(module, name, &error_);
    // Through the generic function type, so that the conversion is explicit.
    fn_ = reinterpret_cast<F>(reinterpret_cast<void (*)()>(p));
  }
  explicit operator bool() const { return fn_ != nullptr; }
  F get() const { return fn_; }
  template <class... A>
  auto operator()(A&&... args) const {
    return fn_(std::forward<A>(args)...);
  }
  // Why binding failed: the system's text of the lookup error.
  Error bindError() const { return systemError(error_); }
  // The lookup error itself (a Win32 error code).
  DWORD bindErrorCode() const { return error_; }

 private:
  F fn_ = nullptr;
  DWORD error_ = 0;
};

// Owns a kernel handle; closes it on destruction.
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE h) : h_(h) {}
  ScopedHandle(ScopedHandle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  ScopedHandle& operator=(ScopedHandle&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, nullptr);
    }
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() { reset(); }

  HANDLE get() const { return h_; }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE release() { return std::exchange(h_, nullptr); }
  void reset() {
    if (valid()) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// Owns one reference to a COM object; releases it on destruction. Moved,
// never copied.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  explicit ComPtr(T* p) : p_(p) {}  // adopts the reference the caller holds
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() { reset(); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: releases what is held and gives the slot to fill.
  T** put() {
    reset();
    return &p_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }
  T* release() { return std::exchange(p_, nullptr); }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }

 private:
  T* p_ = nullptr;
};

}  // namespace tonvari::platform::win32
