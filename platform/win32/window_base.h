#pragma once
// The one window procedure of the program's top-level windows. A window type
// T derives from BaseWindow<T> and writes only its messages:
//
//   class Dock final : public BaseWindow<Dock> {
//    public:
//     ~Dock() { destroy(); }              // its messages still reach a whole Dock
//     LRESULT onMessage(UINT message, WPARAM wp, LPARAM lp);
//     void onAttached();                 // at WM_NCCREATE: window() is the new window
//     void onDetached(HWND was);         // at WM_NCDESTROY, last: window() is null
//   };
//
// The class is registered with BaseWindow<T>::windowProc (WindowClass below).
// create() hands the object to the window as its creation parameter; the
// procedure stores it in the window's user data at WM_NCCREATE and clears it
// at WM_NCDESTROY, so that no message reaches the object after its window is
// gone. Messages before WM_NCCREATE and after WM_NCDESTROY go to
// DefWindowProcW. onDetached is the last use of the object by the procedure:
// a window that owns its object may delete it there.

#include <functional>
#include <utility>

#include "platform/win32/win32.h"
#include "platform/win32/win32_support.h"
#include "support/error.h"

namespace tonvari::platform::win32 {

// A registered window class, unregistered by its owner's end (every window of
// the class destroyed by then).
class WindowClass {
 public:
  WindowClass() = default;
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;
  ~WindowClass() {
    if (name_ != nullptr) ::UnregisterClassW(name_, instance_);
  }

  // Registers `wc` (its cbSize set here); `wc.lpszClassName` must outlive the
  // registration.
  Error registerClass(WNDCLASSEXW wc) {
    wc.cbSize = sizeof wc;
    if (::RegisterClassExW(&wc) == 0) return lastSystemError();
    name_ = wc.lpszClassName;
    instance_ = wc.hInstance;
    return Error();
  }
  bool registered() const { return name_ != nullptr; }

 private:
  const wchar_t* name_ = nullptr;
  HINSTANCE instance_ = nullptr;
};

template <class T>
class BaseWindow {
 public:
  BaseWindow(const BaseWindow&) = delete;
  BaseWindow& operator=(const BaseWindow&) = delete;

  // The window, from WM_NCCREATE to WM_NCDESTROY; null before and after.
  HWND window() const { return window_; }

  // The procedure of T's class.
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_NCCREATE) {
      T* self = static_cast<T*>(reinterpret_cast<const CREATESTRUCTW*>(lp)->lpCreateParams);
      if (self == nullptr) return ::DefWindowProcW(hwnd, message, wp, lp);
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      self->window_ = hwnd;
      self->onAttached();
      return ::DefWindowProcW(hwnd, message, wp, lp);
    }
    T* self = reinterpret_cast<T*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(hwnd, message, wp, lp);
    if (message == WM_NCDESTROY) {
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      const LRESULT r = ::DefWindowProcW(hwnd, message, wp, lp);
      self->window_ = nullptr;
      self->onDetached(hwnd);
      return r;
    }
    return self->onMessage(message, wp, lp);
  }

 protected:
  BaseWindow() = default;
  // T calls destroy() in its own destructor, while its messages can still
  // reach a whole T. A window left here is cut off from the object first.
  ~BaseWindow() {
    if (window_ == nullptr) return;
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    if (::IsWindow(window_)) ::DestroyWindow(window_);
  }

  // CreateWindowExW with this object as the window's: null when creation
  // failed (GetLastError tells why, unless WM_CREATE refused).
  HWND create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, int x, int y, int width,
              int height, HWND parent, HINSTANCE instance) {
    return ::CreateWindowExW(exStyle, className, title, style, x, y, width, height, parent, nullptr, instance,
                             static_cast<T*>(this));
  }

  // DestroyWindow of a window still there (a quit posted from elsewhere
  // leaves one at the end of the loop).
  void destroy() {
    if (window_ != nullptr && ::IsWindow(window_)) ::DestroyWindow(window_);
  }

  LRESULT defaultProc(UINT message, WPARAM wp, LPARAM lp) { return ::DefWindowProcW(window_, message, wp, lp); }

 private:
  HWND window_ = nullptr;
};

// Something started for a window's life (the audio notifications' observer),
// ended by stop() on the way out, or at the latest by the owner's end.
class WindowRegistration {
 public:
  WindowRegistration() = default;
  explicit WindowRegistration(std::function<void()> stop) : stop_(std::move(stop)) {}
  WindowRegistration(const WindowRegistration&) = delete;
  WindowRegistration& operator=(const WindowRegistration&) = delete;
  ~WindowRegistration() { stop(); }

  void stop() {
    if (stop_) std::exchange(stop_, nullptr)();
  }

 private:
  std::function<void()> stop_;
};

}  // namespace tonvari::platform::win32
