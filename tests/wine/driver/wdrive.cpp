// wdrive VERB ARGS...: drives the windows of another process for the window
// tests under Wine, one verb per run. Results go to stdout as UTF-8 (one item
// a line), a failure to stderr; the exit code is 0 on success, 1 on failure
// and 2 for a bad command line. Every wait and every sent message is bounded.
//
// A window is named by its class (FindWindowW); a control by its id inside
// that window (GetDlgItem, else any descendant with that id). Coordinates are
// relative to the named window's client area.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Passed to SendMessageTimeoutW together with SMTO_ABORTIFHUNG, so a thread the system already
// counts as hung ends the call before these 5 s are over.
constexpr DWORD kSendLimitMs = 5000;
// Used when a verb's optional MS is left out, and by the box verbs that take no MS at all.
constexpr DWORD kDefaultWaitMs = 10000;
// The pause between two tests in poll(); a time measured around a poll is therefore late by up to
// about this much.
constexpr DWORD kPollMs = 20;

// Thrown by fail() when the command line was readable but the action did not work; main turns it
// into exit code 1.
struct Failure {
  std::wstring what;
};
// Thrown by usage() for arguments that cannot be read; main prints the verb list after it and
// returns 2. Keeping it apart from Failure is what separates the two exit codes.
struct Usage {
  std::wstring what;
};

// Converts in two calls: the first asks for the byte count, the second fills a string of that
// size. The explicit length keeps the terminator out of the count. Empty text returns early
// because WideCharToMultiByte treats a length of 0 as an error.
std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Writes bytes as they are: no text-mode translation of "\n".
void write(DWORD which, const std::string& bytes) {
  HANDLE h = GetStdHandle(which);
  size_t done = 0;
  // WriteFile may take less than it was given, for example on a pipe, so the loop goes on from
  // `done`. A failed or zero write drops the rest without a report, as an endless retry would
  // break the bound on the run.
  while (done < bytes.size()) {
    DWORD wrote = 0;
    if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote, nullptr) || wrote == 0)
      return;
    done += wrote;
  }
}
// Writes straight to the handle without a buffer, so lines printed before a later fail() have
// already reached stdout.
void line(const std::wstring& text) { write(STD_OUTPUT_HANDLE, utf8(text) + "\n"); }

// `width` counts the digits after "0x", padded with zeros: hex(0x94, 8) gives 0x00000094, and the
// default of 0 gives 0x94.
std::wstring hex(uint64_t value, int width = 0) {
  wchar_t buf[32];
  swprintf(buf, 32, L"0x%0*llx", width, static_cast<unsigned long long>(value));
  return buf;
}
std::wstring num(long long value) { return std::to_wstring(value); }

// Throws, so code after a check that calls fail() may rely on the checked value.
[[noreturn]] void fail(const std::wstring& what) { throw Failure{what}; }
[[noreturn]] void usage(const std::wstring& what) { throw Usage{what}; }

// A whole-string integer: decimal, 0x hex, or negative.
long long integer(const std::wstring& text, const wchar_t* what) {
  // Tested on its own to give a clearer message; the parse below would refuse an empty text too.
  if (text.empty()) usage(std::wstring(what) + L" is empty");
  wchar_t* end = nullptr;
  // The wcsto functions set errno on overflow but do not clear it on success, so an old value
  // would look like a failure of this parse.
  errno = 0;
  // Text without a minus goes through the unsigned parse so that a full 64-bit pattern fits:
  // 0xFFFFFFFFFFFFFFFF becomes -1, with the bits a WPARAM needs. Base 0 picks the radix from the
  // prefix, so 0x10 is 16 and 010 is read as octal 8.
  long long value = text[0] == L'-' ? wcstoll(text.c_str(), &end, 0)
                                    : static_cast<long long>(wcstoull(text.c_str(), &end, 0));
  // Three separate refusals: out of range (errno), no digits at all (`end` did not move), and
  // trailing characters as in "12px".
  if (errno != 0 || end == text.c_str() || *end != L'\0') usage(std::wstring(what) + L" is not a number: " + text);
  return value;
}

// A message: a number, a name of the table, WM_USER+N, WM_APP+N, or @NAME
// for RegisterWindowMessageW(NAME).
UINT messageId(const std::wstring& text) {
  struct Named {
    const wchar_t* name;
    UINT id;
  };
  static const Named names[] = {
      {L"WM_NULL", WM_NULL},
      {L"WM_CLOSE", WM_CLOSE},
      {L"WM_QUIT", WM_QUIT},
      {L"WM_COMMAND", WM_COMMAND},
      {L"WM_SYSCOMMAND", WM_SYSCOMMAND},
      {L"WM_TIMER", WM_TIMER},
      {L"WM_SETTINGCHANGE", WM_SETTINGCHANGE},
      {L"WM_DISPLAYCHANGE", WM_DISPLAYCHANGE},
      {L"WM_DPICHANGED", 0x02E0},
      {L"WM_THEMECHANGED", WM_THEMECHANGED},
      {L"WM_QUERYENDSESSION", WM_QUERYENDSESSION},
      {L"WM_ENDSESSION", WM_ENDSESSION},
      {L"WM_POWERBROADCAST", WM_POWERBROADCAST},
      {L"WM_DEVICECHANGE", WM_DEVICECHANGE},
      {L"WM_ACTIVATEAPP", WM_ACTIVATEAPP},
      {L"WM_KEYDOWN", WM_KEYDOWN},
      {L"WM_KEYUP", WM_KEYUP},
      {L"WM_CHAR", WM_CHAR},
      {L"WM_MOUSEWHEEL", WM_MOUSEWHEEL},
      {L"WM_CONTEXTMENU", WM_CONTEXTMENU},
      {L"WM_USER", WM_USER},
      {L"WM_APP", WM_APP},
  };
  // The system hands the same id to every program that registers the same string, so this process
  // and the target agree on the message without sharing a number.
  if (!text.empty() && text[0] == L'@') {
    UINT id = RegisterWindowMessageW(text.c_str() + 1);
    if (id == 0) fail(L"RegisterWindowMessageW(" + text.substr(1) + L") failed, error " + num(GetLastError()));
    return id;
  }
  // The letter at index 3 tells the two prefixes apart, U in WM_USER+ and A in WM_APP+. WM_APP+3
  // thus parses the "3" and gives 0x8000 + 3 = 0x8003.
  for (const wchar_t* base : {L"WM_USER+", L"WM_APP+"}) {
    size_t n = wcslen(base);
    if (text.compare(0, n, base) == 0)
      return (base[3] == L'U' ? WM_USER : WM_APP) + static_cast<UINT>(integer(text.substr(n), L"message offset"));
  }
  // The match is exact and case-sensitive; a name that is not in the table falls through to
  // integer() and ends as a usage error, not as a failure.
  for (const Named& m : names)
    if (text == m.name) return m.id;
  return static_cast<UINT>(integer(text, L"message"));
}

// Looks once among the top-level windows and fails at once when there is none; a caller that
// starts the program first needs wait-window before the other verbs.
HWND window(const std::wstring& cls) {
  HWND h = FindWindowW(cls.c_str(), nullptr);
  if (!h) fail(L"no window of class " + cls);
  return h;
}

// Carries the wanted id into the EnumChildWindows callback and the match back out, through its
// LPARAM; `found` stays null when no descendant has the id.
struct ChildSearch {
  int id;
  HWND found;
};
BOOL CALLBACK findChild(HWND h, LPARAM p) {
  auto* s = reinterpret_cast<ChildSearch*>(p);
  // Returning FALSE ends the enumeration, so the first descendant with the id wins.
  if (GetDlgCtrlID(h) == s->id) {
    s->found = h;
    return FALSE;
  }
  return TRUE;
}

// GetDlgItem sees direct children only, so a control nested in a page or group needs the second
// search through all descendants. A direct child is preferred when an id occurs at both levels.
HWND control(HWND top, const std::wstring& idText) {
  int id = static_cast<int>(integer(idText, L"control id"));
  HWND h = GetDlgItem(top, id);
  if (!h) {
    ChildSearch s{id, nullptr};
    EnumChildWindows(top, findChild, reinterpret_cast<LPARAM>(&s));
    h = s.found;
  }
  if (!h) fail(L"no control with id " + idText);
  return h;
}

// Sends and waits for the answer, which is returned as it is: 0 may be a valid reply, while a call
// that timed out or failed throws. Text buffers may be passed in `l` because the system copies
// them between processes for its own messages, those below WM_USER; a private message with a
// pointer would not get that.
LRESULT send(HWND h, UINT msg, WPARAM w, LPARAM l) {
  DWORD_PTR result = 0;
  // Cleared so that the number in the failure text cannot be left over from an earlier call.
  SetLastError(0);
  if (!SendMessageTimeoutW(h, msg, w, l, SMTO_ABORTIFHUNG, kSendLimitMs, &result))
    fail(L"message " + hex(msg) + L" got no answer, error " + num(GetLastError()));
  return static_cast<LRESULT>(result);
}

// Returns once the message is queued, before the target has handled it. A caller that needs the
// effect has to poll for it, and a handler that opens a modal box does not hold this process up.
void post(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (!PostMessageW(h, msg, w, l)) fail(L"PostMessageW(" + hex(msg) + L") failed, error " + num(GetLastError()));
}

// The text may change between the length and the read: a read that fills
// the buffer is repeated with a larger one.
std::wstring textOf(HWND h) {
  // The extra 256 characters leave room for growth, so the first read is normally enough.
  size_t size = static_cast<size_t>(send(h, WM_GETTEXTLENGTH, 0, 0)) + 256;
  for (;;) {
    std::wstring text(size, L'\0');
    LRESULT got = send(h, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    // WM_GETTEXT returns the length without the terminator, and a cut-off text fills the buffer
    // exactly. With a size of 266, an answer of 265 may be cut and is read again at 532, while 264
    // or less is known to be whole.
    if (static_cast<size_t>(got) + 1 < size) {
      text.resize(static_cast<size_t>(got));
      return text;
    }
    size *= 2;
  }
}

// A failed call gives an empty string, which then matches none of the class names it is compared
// with.
std::wstring className(HWND h) {
  wchar_t buf[256];
  int n = GetClassNameW(h, buf, 256);
  return std::wstring(buf, n > 0 ? n : 0);
}

std::wstring rectText(const RECT& r) {
  return num(r.left) + L" " + num(r.top) + L" " + num(r.right) + L" " + num(r.bottom);
}

// The whole window with its frame, in screen coordinates; verbs that need client coordinates map
// the result themselves.
RECT windowRect(HWND h) {
  RECT r{};
  if (!GetWindowRect(h, &r)) fail(L"GetWindowRect failed, error " + num(GetLastError()));
  return r;
}

POINT toScreen(HWND h, int x, int y) {
  POINT p{x, y};
  if (!ClientToScreen(h, &p)) fail(L"ClientToScreen failed, error " + num(GetLastError()));
  return p;
}

// Polls until ready() holds or the time is up.
template <class F>
bool poll(DWORD limitMs, F ready) {
  ULONGLONG end = GetTickCount64() + limitMs;
  for (;;) {
    // Tested before the clock is read, so a limit of 0 still makes one test, and the last sleep is
    // followed by one more. The limit does not cut a running test short: one that calls send() can
    // add that call's own 5 s.
    if (ready()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(kPollMs);
  }
}

// `i` is an index into the arguments with the verb at 0: for "wait-window CLASS 500" the timeout
// is at 2. A missing argument gives the fallback.
DWORD waitLimit(const std::vector<std::wstring>& a, size_t i, DWORD fallback = kDefaultWaitMs) {
  return a.size() > i ? static_cast<DWORD>(integer(a[i], L"timeout")) : fallback;
}

// --- mouse input through the system's input queue

void sendInput(DWORD flags, LONG dx = 0, LONG dy = 0) {
  // Button events leave dx and dy at 0 and act where the cursor stands, which is why the callers
  // run moveTo first.
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = dx;
  in.mi.dy = dy;
  in.mi.dwFlags = flags;
  if (SendInput(1, &in, sizeof in) != 1) fail(L"SendInput failed, error " + num(GetLastError()));
}

// Puts the cursor on a screen point: SetCursorPos, then an absolute move
// through SendInput so that the window under it sees the move; the position
// is checked, and set again when the normalised move rounded elsewhere.
void moveTo(POINT p) {
  // The system needs both steps: this one puts the cursor on the exact pixel, the injected move
  // below makes it pass through the input queue.
  if (!SetCursorPos(p.x, p.y)) fail(L"SetCursorPos failed, error " + num(GetLastError()));
  // The virtual screen spans all monitors, and its origin is negative when one lies left of or
  // above the primary, so the origin is subtracted before scaling.
  int vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
  int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // Also keeps the divisors vw - 1 and vh - 1 below from being 0.
  if (vw < 2 || vh < 2) fail(L"no screen");
  // Absolute moves use a scale of 0 to 65535 over the virtual screen; adding half the divisor
  // rounds to the nearest step. At a width of 1920, pixel 960 gives (62913600 + 959) / 1919 =
  // 32785, and the last pixel, 1919, gives 65535. The product is taken in 64 bits so that a very
  // wide desktop cannot overflow it.
  LONG nx = static_cast<LONG>((static_cast<long long>(p.x - vx) * 65535 + (vw - 1) / 2) / (vw - 1));
  LONG ny = static_cast<LONG>((static_cast<long long>(p.y - vy) * 65535 + (vh - 1) / 2) / (vh - 1));
  sendInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK, nx, ny);
  POINT now{};
  // Injected input is handled asynchronously, so the cursor may reach the point a little after
  // SendInput returns.
  bool there = poll(500, [&] { return GetCursorPos(&now) && now.x == p.x && now.y == p.y; });
  if (!there) {
    // No second move is injected here, since it would round the same way; the exact position is
    // set directly and has to hold at once.
    SetCursorPos(p.x, p.y);
    if (!GetCursorPos(&now) || now.x != p.x || now.y != p.y)
      fail(L"the cursor went to " + num(now.x) + L"," + num(now.y) + L", not " + num(p.x) + L"," + num(p.y));
  }
}

// Whether the thread of a window is in a move or size loop or holds the capture.
bool tracking(HWND h) {
  // GetGUIThreadInfo refuses a structure whose cbSize is not set. The answer is about the whole
  // thread, so a capture held by another of its windows counts as well, and a failed query counts
  // as not tracking.
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  DWORD thread = GetWindowThreadProcessId(h, nullptr);
  if (!GetGUIThreadInfo(thread, &info)) return false;
  return (info.flags & GUI_INMOVESIZE) != 0 || info.hwndCapture != nullptr;
}

// Real input goes to whatever window lies under the screen point, so one that covers the target
// gets the click instead. The output is the point in screen coordinates.
void click(HWND h, POINT screen) {
  moveTo(screen);
  sendInput(MOUSEEVENTF_LEFTDOWN);
  sendInput(MOUSEEVENTF_LEFTUP);
  line(num(screen.x) + L" " + num(screen.y));
}

// Posts a click to the deepest visible child under a client point, in that
// child's coordinates (as the system would deliver it).
void postClick(HWND top, int x, int y) {
  POINT p{x, y};
  HWND target = top;
  for (;;) {
    // Goes down one level per pass. The call returns the window itself when no child is at the
    // point and null when the point lies outside, and both end the descent.
    HWND child = RealChildWindowFromPoint(target, p);
    if (!child || child == target) break;
    // Keeps the point relative to the window being searched: (15, 26) in a parent becomes (5, 6)
    // in a child placed at (10, 20).
    MapWindowPoints(target, child, &p, 1);
    target = child;
  }
  LPARAM at = MAKELPARAM(p.x, p.y);
  post(target, WM_LBUTTONDOWN, MK_LBUTTON, at);
  // A control that tracks the press takes the capture: the release follows
  // once it has (a window that never does gets it after 250 ms).
  DWORD thread = GetWindowThreadProcessId(target, nullptr);
  // The result is ignored on purpose: the release is posted in either case, and the capture merely
  // lets it go out sooner.
  poll(250, [&] {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread, &info) && info.hwndCapture == target;
  });
  post(target, WM_LBUTTONUP, 0, at);
  // Prints which window got the click and the point in that window's own coordinates, so that a
  // caller can tell when a different child was hit.
  line(hex(reinterpret_cast<uintptr_t>(target)) + L" " + num(p.x) + L" " + num(p.y));
}

// Drags with real input from a screen point by (dx, dy) in ten steps and prints the window's
// rectangle afterwards. A window that did not move is no failure here; the caller compares the
// rectangles.
void drag(HWND h, POINT from, int dx, int dy) {
  moveTo(from);
  sendInput(MOUSEEVENTF_LEFTDOWN);
  // The press starts a move loop or a capture in the window's thread; the
  // moves are sent once it tracks (some windows never do: then after 1 s).
  poll(1000, [&] { return tracking(h); });
  int vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
  int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  const int steps = 10;
  for (int i = 1; i <= steps; ++i) {
    // Each point is worked out from the start, not from the step before, so rounding does not add
    // up: with dx = 25 step 3 is at 75 / 10 = 7 and step 10 at exactly 25.
    POINT p{from.x + dx * i / steps, from.y + dy * i / steps};
    SetCursorPos(p.x, p.y);
    // The same scaling as in moveTo, but without its check and wait, as the window may be
    // following the cursor during these steps.
    LONG nx = static_cast<LONG>((static_cast<long long>(p.x - vx) * 65535 + (vw - 1) / 2) / (vw - 1));
    LONG ny = static_cast<LONG>((static_cast<long long>(p.y - vy) * 65535 + (vh - 1) / 2) / (vh - 1));
    sendInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK, nx, ny);
    Sleep(15);  // paces the moves like a hand; the loop reads them one by one
  }
  sendInput(MOUSEEVENTF_LEFTUP);
  // The move loop ends some time after the release; reading the rectangle before that could print
  // a position that is not final.
  poll(2000, [&] { return !tracking(h); });
  line(rectText(windowRect(h)));
}

// The keyboard goes to the foreground window: the window is brought there
// first (bounded), then each virtual key is pressed and released.
WORD virtualKey(const std::wstring& name) {
  struct Named {
    const wchar_t* name;
    WORD vk;
  };
  static const Named table[] = {
      {L"TAB", VK_TAB},     {L"ENTER", VK_RETURN},  {L"ESC", VK_ESCAPE},  {L"SPACE", VK_SPACE},     {L"LEFT", VK_LEFT},
      {L"RIGHT", VK_RIGHT}, {L"UP", VK_UP},         {L"DOWN", VK_DOWN},   {L"HOME", VK_HOME},       {L"END", VK_END},
      {L"BACK", VK_BACK},   {L"DELETE", VK_DELETE}, {L"SHIFT", VK_SHIFT}, {L"CONTROL", VK_CONTROL}, {L"ALT", VK_MENU},
      {L"F1", VK_F1},       {L"F5", VK_F5}};
  // Names are matched in upper case exactly as listed.
  for (const Named& n : table)
    if (name == n.name) return n.vk;
  // The virtual keys of A to Z and 0 to 9 equal their character codes. A lone digit is therefore
  // the key: "5" presses the 5 key (0x35), while the virtual key with number 5 has to be written
  // 0x05. A lower-case letter ends as a usage error.
  if (name.size() == 1 && ((name[0] >= L'A' && name[0] <= L'Z') || (name[0] >= L'0' && name[0] <= L'9')))
    return name[0];
  return static_cast<WORD>(integer(name, L"virtual key"));
}

void keys(HWND h, const std::vector<std::wstring>& names) {
  // The foreground window is a top-level one, so a control's handle has to be raised to its root
  // before the comparison.
  HWND top = GetAncestor(h, GA_ROOT);
  if (GetForegroundWindow() != top) {
    SetForegroundWindow(top);
    // SetForegroundWindow may be refused or take effect late. Going on without the wait could type
    // into another program's window.
    if (!poll(2000, [&] { return GetForegroundWindow() == top; })) fail(L"the window did not come to the foreground");
  }
  for (const std::wstring& chord : names) {
    // A chord such as SHIFT+TAB: pressed in order, released in reverse.
    std::vector<WORD> held;
    size_t from = 0;
    for (;;) {
      const size_t plus = chord.find(L'+', from);
      // Cuts out one key name per pass: SHIFT+TAB gives "SHIFT" and, from index 6, "TAB". An empty
      // piece, as in "A+", becomes a usage error before any key of this chord is sent; earlier
      // chords have been sent by then.
      held.push_back(virtualKey(chord.substr(from, plus == std::wstring::npos ? std::wstring::npos : plus - from)));
      if (plus == std::wstring::npos) break;
      from = plus + 1;
    }
    // Holds a press and a release per key, filled from both ends: press i is at i and its release
    // at size - 1 - i. SHIFT+TAB becomes Shift down, Tab down, Tab up, Shift up.
    std::vector<INPUT> in(2 * held.size());
    for (size_t i = 0; i < held.size(); ++i) {
      in[i].type = in[in.size() - 1 - i].type = INPUT_KEYBOARD;
      in[i].ki.wVk = in[in.size() - 1 - i].ki.wVk = held[i];
      in[in.size() - 1 - i].ki.dwFlags = KEYEVENTF_KEYUP;
    }
    // The chord goes out in one call, so that other input cannot slip in between while a modifier
    // is held down.
    if (SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT)) != in.size()) {
      fail(L"SendInput failed, error " + num(GetLastError()));
    }
  }
}

// Null stands both for a failed query and for no focus, which suits a poll that waits for a
// change; the focus verb keeps the two apart.
HWND focusOf(HWND h) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(h, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

// One output line with id, class, visibility, enabled state and text. The text comes last because
// it may contain spaces, so that the fields before it can still be split off.
std::wstring describe(HWND c) {
  return num(GetDlgCtrlID(c)) + L" " + className(c) + L" " + (IsWindowVisible(c) ? L"visible" : L"hidden") + L" " +
         (IsWindowEnabled(c) ? L"enabled" : L"disabled") + L" " + textOf(c);
}
BOOL CALLBACK collectChildren(HWND h, LPARAM p) {
  reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
  return TRUE;
}

// --- message boxes

struct BoxSearch {
  // Null accepts a box of any owner, so callers must not pass the null of a failed owner lookup by
  // mistake.
  HWND owner;
  HWND found;
};
BOOL CALLBACK findBox(HWND h, LPARAM p) {
  auto* s = reinterpret_cast<BoxSearch*>(p);
  bool owned = !s->owner || GetWindow(h, GW_OWNER) == s->owner;
  // #32770 is the system's class for dialogs in general: another visible dialog with the same
  // owner matches as well as a message box does.
  if (owned && className(h) == L"#32770" && IsWindowVisible(h)) {
    s->found = h;
    return FALSE;
  }
  return TRUE;
}
// Takes the first match in the order EnumWindows visits the windows, or null when there is none.
HWND boxOf(HWND owner) {
  BoxSearch s{owner, nullptr};
  EnumWindows(findBox, reinterpret_cast<LPARAM>(&s));
  return s.found;
}
// OWNER "-": any message box, also one without an owner.
HWND waitBox(const std::wstring& ownerClass, DWORD limitMs) {
  // Waits for the box in every box verb, so a test can ask for one right after the command that
  // opens it.
  HWND box = nullptr;
  bool any = ownerClass == L"-";
  poll(limitMs, [&] {
    // Looked up again at each test, because the owner itself may appear only during the wait.
    HWND owner = any ? nullptr : FindWindowW(ownerClass.c_str(), nullptr);
    // Without this condition a missing owner would reach boxOf as null, which means any box, and a
    // stranger's message box would be taken for the one asked for.
    box = owner || any ? boxOf(owner) : nullptr;
    return box != nullptr;
  });
  if (!box) fail(any ? std::wstring(L"no message box") : L"no message box owned by a window of class " + ownerClass);
  return box;
}

// The message of a box: the text of its static controls that are not icons.
BOOL CALLBACK collectStatic(HWND h, LPARAM p) {
  auto* out = reinterpret_cast<std::wstring*>(p);
  // The low style bits hold the kind of static control; the mask removes the other flags before
  // the comparison with SS_ICON.
  if (className(h) == L"Static" && (GetWindowLongPtrW(h, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
    std::wstring t = textOf(h);
    if (!t.empty()) {
      // Separates the texts of several static controls without a leading empty line.
      if (!out->empty()) out->append(L"\n");
      out->append(t);
    }
  }
  return TRUE;
}
BOOL CALLBACK collectButtons(HWND h, LPARAM p) {
  auto* out = reinterpret_cast<std::vector<std::wstring>*>(p);
  // Hidden buttons are left out, so the list shows what a user could press.
  if (className(h) == L"Button" && IsWindowVisible(h)) out->push_back(num(GetDlgCtrlID(h)) + L" " + textOf(h));
  return TRUE;
}

// Anything that is not one of these names is read as a number, which also reaches buttons with ids
// of their own.
int buttonId(const std::wstring& text) {
  struct Named {
    const wchar_t* name;
    int id;
  };
  static const Named names[] = {{L"IDOK", IDOK},       {L"IDCANCEL", IDCANCEL},     {L"IDABORT", IDABORT},
                                {L"IDRETRY", IDRETRY}, {L"IDIGNORE", IDIGNORE},     {L"IDYES", IDYES},
                                {L"IDNO", IDNO},       {L"IDTRYAGAIN", IDTRYAGAIN}, {L"IDCONTINUE", IDCONTINUE}};
  for (const Named& n : names)
    if (text == n.name) return n.id;
  return static_cast<int>(integer(text, L"button id"));
}

const wchar_t* kUsage =
    L"usage: wdrive VERB ARGS...  (coordinates relative to the client area of the window of CLASS)\n"
    L"  wait-window CLASS [MS]      wait-visible CLASS [MS]      wait-gone CLASS [MS]\n"
    L"  rect CLASS    client CLASS    point CLASS X Y    exstyle CLASS    style CLASS    title CLASS    pid CLASS\n"
    L"  click CLASS X Y    post-click CLASS X Y    click-item CLASS ID    drag CLASS X Y DX DY\n"
    L"  command CLASS ID [CODE]    post CLASS MSG WPARAM LPARAM    send-timeout CLASS MSG WPARAM LPARAM MS\n"
    L"  text CLASS ID    set-text CLASS ID TEXT    press CLASS ID    check CLASS ID    set-check CLASS ID 0|1|2\n"
    L"  combo-items CLASS ID    combo-index CLASS ID    combo-select CLASS ID INDEX\n"
    L"  combo-drop CLASS ID 0|1    combo-list CLASS ID\n"
    L"  track-pos CLASS ID    track-set CLASS ID POS    children CLASS    focus CLASS\n"
    L"  enabled CLASS ID    visible CLASS ID    item-rect CLASS ID    keys CLASS KEY...    wheel CLASS X Y NOTCHES\n"
    L"  tab-walk CLASS COUNT [back]    send-item CLASS ID MSG WPARAM LPARAM\n"
    L"  box-wait OWNER_CLASS [MS]    box-caption OWNER_CLASS    box-buttons OWNER_CLASS\n"
    L"  box-answer OWNER_CLASS IDYES|IDNO|IDOK|IDCANCEL|ID    close CLASS\n"
    L"  list-items CLASS ID    list-index CLASS ID    list-select CLASS ID INDEX\n"
    L"  memory CLASS                (the window's process: working_set BYTES private BYTES)\n"
    L"  cycle CLASS LABEL_ID N ID TEXT [ID TEXT]...   N rounds: each ID posted as WM_COMMAND, then\n"
    L"                              waits (30 s at most) until the control LABEL_ID shows its TEXT\n"
    L"  (OWNER_CLASS - : any message box, also one without an owner)\n";

// The counts include the verb: "rect CLASS" is need(a, 2, 2). It runs before the arguments are
// indexed, which makes the a[1], a[2] that follow valid.
void need(const std::vector<std::wstring>& a, size_t least, size_t most) {
  if (a.size() < least || a.size() > most) usage(L"wrong number of arguments for " + a[0]);
}

// Carries out one verb: its branch checks the argument count, acts, prints its result and returns
// 0. Problems leave through fail() or usage(), so main alone decides the other exit codes.
int run(const std::vector<std::wstring>& a) {
  if (a.empty()) usage(L"no verb");
  const std::wstring& verb = a[0];

  if (verb == L"wait-window" || verb == L"wait-visible") {
    need(a, 2, 3);
    bool visible = verb == L"wait-visible";
    HWND h = nullptr;
    bool ok = poll(waitLimit(a, 2), [&] {
      // Looked up afresh at each test, so a window that is replaced during the wait is followed to
      // its new handle, which is the one printed.
      h = FindWindowW(a[1].c_str(), nullptr);
      return h && (!visible || IsWindowVisible(h));
    });
    if (!ok) fail(std::wstring(visible ? L"no visible window" : L"no window") + L" of class " + a[1]);
    line(hex(reinterpret_cast<uintptr_t>(h)) + L" " + rectText(windowRect(h)));
    return 0;
  }
  // Succeeds at once when no such window exists, so it cannot tell a closed window from one that
  // was never opened.
  if (verb == L"wait-gone") {
    need(a, 2, 3);
    if (!poll(waitLimit(a, 2), [&] { return FindWindowW(a[1].c_str(), nullptr) == nullptr; }))
      fail(L"the window of class " + a[1] + L" is still there");
    return 0;
  }
  if (verb == L"rect") {
    need(a, 2, 2);
    line(rectText(windowRect(window(a[1]))));
    return 0;
  }
  if (verb == L"client") {
    need(a, 2, 2);
    HWND h = window(a[1]);
    RECT r{};
    GetClientRect(h, &r);
    // A client rectangle starts at 0, 0; mapping its two corners as points turns it into screen
    // coordinates, as the rect verb prints them.
    MapWindowPoints(h, nullptr, reinterpret_cast<POINT*>(&r), 2);
    line(rectText(r));
    return 0;
  }
  if (verb == L"exstyle" || verb == L"style") {
    need(a, 2, 2);
    LONG_PTR v = GetWindowLongPtrW(window(a[1]), verb == L"style" ? GWL_STYLE : GWL_EXSTYLE);
    // Cut to 32 bits first: a style with the top bit set, such as WS_POPUP, could otherwise be
    // sign-extended and print as 16 digits.
    line(hex(static_cast<uint32_t>(v), 8));
    return 0;
  }
  if (verb == L"title") {
    need(a, 2, 2);
    line(textOf(window(a[1])));
    return 0;
  }
  if (verb == L"pid") {
    need(a, 2, 2);
    DWORD pid = 0;
    GetWindowThreadProcessId(window(a[1]), &pid);
    line(num(pid));
    return 0;
  }
  if (verb == L"click" || verb == L"post-click") {
    need(a, 4, 4);
    // Read before the window is looked up, so a bad number is reported as a usage error even when
    // the window is missing.
    int x = static_cast<int>(integer(a[2], L"x")), y = static_cast<int>(integer(a[3], L"y"));
    HWND h = window(a[1]);
    if (verb == L"click") click(h, toScreen(h, x, y));
    else postClick(h, x, y);
    return 0;
  }
  if (verb == L"point") {
    need(a, 4, 4);
    int x = static_cast<int>(integer(a[2], L"x")), y = static_cast<int>(integer(a[3], L"y"));
    POINT p = toScreen(window(a[1]), x, y);
    line(num(p.x) + L" " + num(p.y));
    return 0;
  }
  if (verb == L"click-item") {
    need(a, 3, 3);
    HWND c = control(window(a[1]), a[2]);
    RECT r = windowRect(c);
    // The centre in screen coordinates: edges at 100 and 180 give x = 140.
    click(c, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    return 0;
  }
  if (verb == L"drag") {
    need(a, 6, 6);
    int x = static_cast<int>(integer(a[2], L"x")), y = static_cast<int>(integer(a[3], L"y"));
    int dx = static_cast<int>(integer(a[4], L"dx")), dy = static_cast<int>(integer(a[5], L"dy"));
    HWND h = window(a[1]);
    drag(h, toScreen(h, x, y), dx, dy);
    return 0;
  }
  if (verb == L"command") {
    need(a, 3, 4);
    HWND h = window(a[1]);
    int id = static_cast<int>(integer(a[2], L"command id"));
    int code = a.size() > 3 ? static_cast<int>(integer(a[3], L"notification code")) : 0;
    // The control's handle goes along as lParam, as in a real notification. When no direct child
    // has the id it is null, which is the form of a menu command; the default code of 0 fits both
    // that and a button click.
    HWND from = GetDlgItem(h, id);
    post(h, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(from));
    return 0;
  }
  if (verb == L"post") {
    need(a, 5, 5);
    post(window(a[1]), messageId(a[2]), static_cast<WPARAM>(integer(a[3], L"wParam")),
         static_cast<LPARAM>(integer(a[4], L"lParam")));
    return 0;
  }
  if (verb == L"send-timeout") {
    need(a, 6, 6);
    HWND h = window(a[1]);
    DWORD_PTR result = 0;
    SetLastError(0);
    // Calls the system directly instead of send(), because the limit here is the caller's own and
    // a missing answer has to be printed as a result too.
    if (!SendMessageTimeoutW(h, messageId(a[2]), static_cast<WPARAM>(integer(a[3], L"wParam")),
                             static_cast<LPARAM>(integer(a[4], L"lParam")), SMTO_ABORTIFHUNG,
                             static_cast<UINT>(integer(a[5], L"timeout")), &result)) {
      // Kept before anything is printed, since writing the line may change the last error.
      DWORD error = GetLastError();
      line(L"error " + num(error));
      fail(L"no answer within " + a[5] + L" ms, error " + num(error));
    }
    // The cast to the signed type prints a reply such as -1 as -1 and not as a huge number.
    line(L"result " + num(static_cast<long long>(static_cast<LRESULT>(result))));
    return 0;
  }
  if (verb == L"text") {
    need(a, 3, 3);
    line(textOf(control(window(a[1]), a[2])));
    return 0;
  }
  if (verb == L"set-text") {
    need(a, 4, 4);
    HWND c = control(window(a[1]), a[2]);
    if (!send(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a[3].c_str()))) fail(L"WM_SETTEXT was refused");
    return 0;
  }
  if (verb == L"press") {
    need(a, 3, 3);
    // Sent, so the parent's handler has finished when this returns. A handler that opens a modal
    // box does not finish in time and the verb fails after 5 s; the command verb posts and avoids
    // that.
    send(control(window(a[1]), a[2]), BM_CLICK, 0, 0);
    return 0;
  }
  if (verb == L"check") {
    need(a, 3, 3);
    line(num(send(control(window(a[1]), a[2]), BM_GETCHECK, 0, 0)));
    return 0;
  }
  if (verb == L"set-check") {
    // BM_SETCHECK notifies nobody: the parent gets the BN_CLICKED itself.
    need(a, 4, 4);
    HWND c = control(window(a[1]), a[2]);
    send(c, BM_SETCHECK, static_cast<WPARAM>(integer(a[3], L"state")), 0);
    // Posted to the direct parent, which may be a page inside the named window and not that window
    // itself.
    post(GetParent(c), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c), BN_CLICKED), reinterpret_cast<LPARAM>(c));
    return 0;
  }
  if (verb == L"children") {
    need(a, 2, 2);
    std::vector<HWND> all;
    EnumChildWindows(window(a[1]), collectChildren, reinterpret_cast<LPARAM>(&all));
    // Described after the enumeration has ended, since reading the text sends a message to each
    // control.
    for (HWND c : all) line(describe(c));
    return 0;
  }
  if (verb == L"enabled" || verb == L"visible") {
    need(a, 3, 3);
    HWND c = control(window(a[1]), a[2]);
    // Prints 1 or 0. IsWindowVisible also gives 0 for a control whose own style is visible when
    // one of its parents is hidden.
    line(num(verb == L"enabled" ? IsWindowEnabled(c) != 0 : IsWindowVisible(c) != 0));
    return 0;
  }
  if (verb == L"item-rect") {
    need(a, 3, 3);
    HWND h = window(a[1]);
    // Comes in screen coordinates and is mapped to the client area of the named top window, even
    // when the control sits deeper, so the numbers can go straight into click.
    RECT r = windowRect(control(h, a[2]));
    MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&r), 2);
    line(rectText(r));
    return 0;
  }
  if (verb == L"focus") {
    need(a, 2, 2);
    HWND h = window(a[1]);
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(h, nullptr), &info))
      fail(L"GetGUIThreadInfo failed, error " + num(GetLastError()));
    if (!info.hwndFocus) fail(L"nothing has the focus");
    line(describe(info.hwndFocus));
    return 0;
  }
  if (verb == L"tab-walk") {
    // COUNT presses of Tab (back: Shift+Tab), each waited for until the focus
    // moves; prints the id that has the focus after each.
    need(a, 3, 4);
    HWND h = window(a[1]);
    const long long count = integer(a[2], L"count");
    const bool back = a.size() == 4 && a[3] == L"back";
    for (long long i = 0; i < count; ++i) {
      // Taken before the keys are sent; read afterwards, it might already be the new focus and the
      // wait would never see a change.
      HWND before = focusOf(h);
      keys(h, {back ? L"SHIFT+TAB" : L"TAB"});
      if (!poll(3000, [&] { return focusOf(h) != before; })) {
        // Prints the id where the walk got stuck before failing, so stdout shows the whole path up
        // to there.
        line(num(GetDlgCtrlID(before)));
        fail(L"the focus stayed on " + num(GetDlgCtrlID(before)) + L" after Tab " + num(i + 1));
      }
      line(num(GetDlgCtrlID(focusOf(h))));
    }
    return 0;
  }
  if (verb == L"send-item") {
    need(a, 6, 6);
    HWND c = control(window(a[1]), a[2]);
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(c, messageId(a[3]), static_cast<WPARAM>(integer(a[4], L"wParam")),
                             static_cast<LPARAM>(integer(a[5], L"lParam")), SMTO_ABORTIFHUNG, 5000, &result)) {
      fail(L"no answer, error " + num(GetLastError()));
    }
    line(L"result " + num(static_cast<long long>(static_cast<LRESULT>(result))));
    return 0;
  }
  if (verb == L"keys") {
    if (a.size() < 3) usage(L"keys needs a window and at least one key");
    keys(window(a[1]), std::vector<std::wstring>(a.begin() + 2, a.end()));
    return 0;
  }
  if (verb == L"wheel") {
    need(a, 5, 5);
    int x = static_cast<int>(integer(a[2], L"x")), y = static_cast<int>(integer(a[3], L"y"));
    long long notches = integer(a[4], L"notches");
    HWND h = window(a[1]);
    // Puts the cursor over the window first, so that the wheel event carries a position inside it.
    moveTo(toScreen(h, x, y));
    INPUT in{};
    in.type = INPUT_MOUSE;
    // A notch is WHEEL_DELTA, 120, and positive turns away from the user: -3 notches give -360,
    // stored as the same bits in the unsigned field.
    in.mi.mouseData = static_cast<DWORD>(static_cast<LONG>(notches * WHEEL_DELTA));
    in.mi.dwFlags = MOUSEEVENTF_WHEEL;
    if (SendInput(1, &in, sizeof in) != 1) fail(L"SendInput failed, error " + num(GetLastError()));
    return 0;
  }
  if (verb == L"track-pos") {
    need(a, 3, 3);
    line(num(send(control(window(a[1]), a[2]), TBM_GETPOS, 0, 0)));
    return 0;
  }
  if (verb == L"track-set") {
    // TBM_SETPOS notifies nobody: the parent gets the scroll messages a drag
    // of the thumb ends with, posted.
    need(a, 4, 4);
    HWND c = control(window(a[1]), a[2]);
    long long pos = integer(a[3], L"position");
    send(c, TBM_SETPOS, TRUE, static_cast<LPARAM>(pos));
    // The parent expects the message that fits the slider's direction, so it is chosen from the
    // control's own style.
    UINT msg = (GetWindowLongPtrW(c, GWL_STYLE) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    // The position travels in the high word of wParam and is cut to 16 bits there, while
    // TBM_SETPOS above gets the full value.
    post(GetParent(c), msg, MAKEWPARAM(TB_THUMBPOSITION, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(c));
    post(GetParent(c), msg, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(c));
    return 0;
  }
  if (verb == L"combo-items") {
    need(a, 3, 3);
    HWND c = control(window(a[1]), a[2]);
    LRESULT n = send(c, CB_GETCOUNT, 0, 0);
    if (n == CB_ERR) fail(L"CB_GETCOUNT failed");
    for (LRESULT i = 0; i < n; ++i) {
      LRESULT len = send(c, CB_GETLBTEXTLEN, i, 0);
      if (len == CB_ERR) fail(L"CB_GETLBTEXTLEN failed for item " + num(i));
      // CB_GETLBTEXT also writes a terminator, which the length leaves out: "USB" has length 3,
      // needs 4 characters and is cut back to 3 below.
      std::wstring item(static_cast<size_t>(len) + 1, L'\0');
      LRESULT got = send(c, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
      if (got == CB_ERR) fail(L"CB_GETLBTEXT failed for item " + num(i));
      item.resize(static_cast<size_t>(got));
      line(item);
    }
    return 0;
  }
  if (verb == L"combo-drop") {
    // CB_SHOWDROPDOWN: opens (1) or closes (0) the combo's list.
    need(a, 4, 4);
    send(control(window(a[1]), a[2]), CB_SHOWDROPDOWN, integer(a[3], L"0|1") != 0 ? TRUE : FALSE, 0);
    return 0;
  }
  if (verb == L"combo-list") {
    // combo-list CLASS ID: "DROPPED COMBO LONGEST": the dropped list's width
    // (CB_GETDROPPEDWIDTH), the combo's, and the longest row measured here
    // in a font made like the combo's (-1 when its font cannot be read).
    need(a, 3, 3);
    HWND c = control(window(a[1]), a[2]);
    RECT box{};
    GetWindowRect(c, &box);
    long long longest = -1;
    LOGFONTW lf{};
    DWORD_PTR handle = 0;
    // Called directly and not through send(), because a missing answer should leave the handle at
    // 0, and with it the length at -1, instead of ending the verb.
    SendMessageTimeoutW(c, WM_GETFONT, 0, 0, SMTO_ABORTIFHUNG, kSendLimitMs, &handle);
    HFONT theirs = reinterpret_cast<HFONT>(handle);
    // The font belongs to the other process, so it is only read: its description is used to make a
    // font of our own to measure with.
    if (theirs != nullptr && GetObjectW(theirs, sizeof lf, &lf) == sizeof lf) {
      HFONT font = CreateFontIndirectW(&lf);
      HDC dc = GetDC(nullptr);
      HGDIOBJ old = SelectObject(dc, font);
      // From here on the font is known, so a combo without rows prints 0 and not -1.
      longest = 0;
      LRESULT n = send(c, CB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < n; ++i) {
        LRESULT len = send(c, CB_GETLBTEXTLEN, i, 0);
        // Passes over empty rows and also CB_ERR, which is negative; a row that cannot be read
        // does not stop the measurement.
        if (len <= 0) continue;
        std::wstring item(static_cast<size_t>(len) + 1, L'\0');
        LRESULT got = send(c, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
        SIZE size{};
        if (got > 0 && GetTextExtentPoint32W(dc, item.c_str(), static_cast<int>(got), &size) && size.cx > longest)
          longest = size.cx;
      }
      // The order matters: a font that is still selected into a device context must not be
      // deleted, so the old one goes back first.
      SelectObject(dc, old);
      ReleaseDC(nullptr, dc);
      DeleteObject(font);
    }
    line(num(send(c, CB_GETDROPPEDWIDTH, 0, 0)) + L" " + num(box.right - box.left) + L" " + num(longest));
    return 0;
  }
  if (verb == L"combo-index") {
    need(a, 3, 3);
    line(num(send(control(window(a[1]), a[2]), CB_GETCURSEL, 0, 0)));
    return 0;
  }
  if (verb == L"combo-select") {
    // CB_SETCURSEL notifies nobody: the parent gets the CBN_SELCHANGE itself,
    // posted, so that a handler that opens a modal box does not block us.
    need(a, 4, 4);
    HWND c = control(window(a[1]), a[2]);
    long long index = integer(a[3], L"index");
    // CB_SETCURSEL answers with the index it set, or CB_ERR for one out of range. An index of -1
    // clears the selection, and its answer, CB_ERR, is -1 too, so it passes.
    if (send(c, CB_SETCURSEL, static_cast<WPARAM>(index), 0) != index) fail(L"no item " + a[3]);
    post(GetParent(c), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c), CBN_SELCHANGE), reinterpret_cast<LPARAM>(c));
    return 0;
  }
  // ---- the settings window's device page: waits that say how long they took ----
  if (verb == L"wait-rows") {
    // wait-rows CLASS ID N [MS]: until the combo has at least N rows; prints
    // the milliseconds from the window's appearance (waited for first) to the
    // rows, to the poll's 20 ms.
    need(a, 4, 5);
    // Applies to each of the two waits separately, so the verb may take up to twice this long.
    const DWORD limit = waitLimit(a, 4);
    HWND top = nullptr;
    if (!poll(limit, [&] { return (top = FindWindowW(a[1].c_str(), nullptr)) != nullptr; }))
      fail(L"no window of class " + a[1]);
    // Starts once the window has been seen, which keeps the program's own start-up out of the
    // printed time.
    const ULONGLONG t0 = GetTickCount64();
    const int id = static_cast<int>(integer(a[2], L"control id"));
    const long long n = integer(a[3], L"rows");
    // Filled by GetDlgItem inside the wait and not by control(), which would fail at once for a
    // combo that does not exist yet.
    HWND c = nullptr;
    // The children come during the window's creation.
    if (!poll(limit, [&] { return (c = GetDlgItem(top, id)) != nullptr && send(c, CB_GETCOUNT, 0, 0) >= n; }))
      fail(L"combo " + a[2] + L" has " + num(c ? send(c, CB_GETCOUNT, 0, 0) : -1) + L" rows");
    line(num(static_cast<long long>(GetTickCount64() - t0)));
    return 0;
  }
  if (verb == L"select-wait-text") {
    // select-wait-text CLASS COMBO ROW TARGET [MS]: selects the row (and
    // posts CBN_SELCHANGE), then waits until the text of TARGET differs from
    // what it was; prints the milliseconds and the new text.
    need(a, 5, 6);
    HWND top = window(a[1]);
    HWND c = control(top, a[2]);
    HWND target = control(top, a[4]);
    // Read before the selection changes; a quick handler could otherwise have replaced the text
    // already, and the wait would compare the new text with itself.
    const std::wstring before = textOf(target);
    const long long row = integer(a[3], L"row");
    // The printed time includes the selection message itself as well as the handler's work.
    const ULONGLONG t0 = GetTickCount64();
    if (send(c, CB_SETCURSEL, static_cast<WPARAM>(row), 0) != row) fail(L"no item " + a[3]);
    post(GetParent(c), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c), CBN_SELCHANGE), reinterpret_cast<LPARAM>(c));
    std::wstring now;
    // A row whose text equals the old one cannot be noticed and runs into the timeout, so the
    // caller should pick a row that changes TARGET.
    if (!poll(waitLimit(a, 5), [&] { return (now = textOf(target)) != before; }))
      fail(L"the text of " + a[4] + L" stayed '" + before + L"'");
    line(num(static_cast<long long>(GetTickCount64() - t0)) + L" " + now);
    return 0;
  }
  if (verb == L"box-wait") {
    need(a, 2, 3);
    std::wstring text;
    // The text is gathered into one string, one static control per line.
    EnumChildWindows(waitBox(a[1], waitLimit(a, 2)), collectStatic, reinterpret_cast<LPARAM>(&text));
    line(text);
    return 0;
  }
  if (verb == L"box-caption") {
    need(a, 2, 2);
    line(textOf(waitBox(a[1], kDefaultWaitMs)));
    return 0;
  }
  if (verb == L"box-buttons") {
    need(a, 2, 2);
    std::vector<std::wstring> buttons;
    EnumChildWindows(waitBox(a[1], kDefaultWaitMs), collectButtons, reinterpret_cast<LPARAM>(&buttons));
    for (const std::wstring& b : buttons) line(b);
    return 0;
  }
  if (verb == L"box-answer") {
    need(a, 3, 3);
    HWND box = waitBox(a[1], kDefaultWaitMs);
    // Looked for in the box that was just found, so a second box that opens later is not answered
    // by mistake.
    HWND button = GetDlgItem(box, buttonId(a[2]));
    if (!button) fail(L"the message box has no button " + a[2]);
    send(button, BM_CLICK, 0, 0);
    // The box goes away only after its click has been handled. Waiting for this very handle lets
    // the next verb meet a new box and not the one being closed.
    if (!poll(kDefaultWaitMs, [&] { return !IsWindow(box) || !IsWindowVisible(box); }))
      fail(L"the message box stayed after " + a[2]);
    return 0;
  }
  if (verb == L"close") {
    need(a, 2, 2);
    // Posted, so the verb returns before the window has closed, and a program that asks first may
    // keep it open; wait-gone tells when it is really gone.
    post(window(a[1]), WM_CLOSE, 0, 0);
    return 0;
  }
  // ---- list boxes -----------------------------------------------------------
  if (verb == L"memory") {
    need(a, 2, 2);
    DWORD pid = 0;
    GetWindowThreadProcessId(window(a[1]), &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process) fail(L"OpenProcess(" + num(pid) + L") failed, error " + num(GetLastError()));
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    // The extended structure begins with the fields of the plain one, and the size passed tells
    // the function to fill in PrivateUsage too.
    BOOL ok = GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    // Saved before CloseHandle, which may replace the last error.
    DWORD error = GetLastError();
    CloseHandle(process);
    if (!ok) fail(L"GetProcessMemoryInfo failed, error " + num(error));
    line(L"working_set " + num(static_cast<long long>(counters.WorkingSetSize)) + L" private " +
         num(static_cast<long long>(counters.PrivateUsage)));
    return 0;
  }
  if (verb == L"cycle") {
    // Verb, class, label id and N make four, followed by at least one pair, so a valid count is
    // even and 6 or more: "cycle C 10 3 101 On 102 Off" has 8.
    if (a.size() < 6 || a.size() % 2 != 0) usage(L"wrong number of arguments for cycle");
    HWND h = window(a[1]);
    HWND label = control(h, a[2]);
    const long long rounds = integer(a[3], L"rounds");
    for (long long r = 0; r < rounds; ++r) {
      // Takes a pair per pass: the command id at i and the text to wait for at i + 1.
      for (size_t i = 4; i + 1 < a.size(); i += 2) {
        const int id = static_cast<int>(integer(a[i], L"command id"));
        post(h, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(GetDlgItem(h, id)));
        // A short poll: the rounds are many, and each waits for one switch.
        ULONGLONG end = GetTickCount64() + 30000;
        // A label that already shows the text ends the wait at once, so neighbouring pairs need
        // different texts for a step to be really waited for. The 30 s count per step, not for the
        // whole run.
        while (textOf(label) != a[i + 1]) {
          if (GetTickCount64() >= end) {
            fail(L"round " + num(r + 1) + L": the label shows '" + textOf(label) + L"', not '" + a[i + 1] + L"'");
          }
          Sleep(2);
        }
      }
    }
    return 0;
  }
  if (verb == L"list-items") {
    need(a, 3, 3);
    HWND c = control(window(a[1]), a[2]);
    LRESULT n = send(c, LB_GETCOUNT, 0, 0);
    if (n == LB_ERR) fail(L"LB_GETCOUNT failed");
    for (LRESULT i = 0; i < n; ++i) {
      LRESULT len = send(c, LB_GETTEXTLEN, i, 0);
      if (len == LB_ERR) fail(L"LB_GETTEXTLEN failed for item " + num(i));
      // One more than the length for the terminator that LB_GETTEXT writes; the resize below
      // removes it again.
      std::wstring item(static_cast<size_t>(len) + 1, L'\0');
      LRESULT got = send(c, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()));
      if (got == LB_ERR) fail(L"LB_GETTEXT failed for item " + num(i));
      item.resize(static_cast<size_t>(got));
      line(item);
    }
    return 0;
  }
  if (verb == L"list-index") {
    need(a, 3, 3);
    line(num(send(control(window(a[1]), a[2]), LB_GETCURSEL, 0, 0)));
    return 0;
  }
  if (verb == L"list-select") {
    // LB_SETCURSEL notifies nobody: the parent gets the LBN_SELCHANGE, posted.
    need(a, 4, 4);
    HWND c = control(window(a[1]), a[2]);
    long long index = integer(a[3], L"index");
    // LB_SETCURSEL answers with the index it set, so a different answer means that there is no
    // such row, and the parent is then not notified.
    if (send(c, LB_SETCURSEL, static_cast<WPARAM>(index), 0) != index) fail(L"no item " + a[3]);
    post(GetParent(c), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c), LBN_SELCHANGE), reinterpret_cast<LPARAM>(c));
    return 0;
  }
  // Reached when no branch above matched. usage() does not return, so the function needs no value
  // here.
  usage(L"unknown verb " + verb);
}

// Coordinates are physical pixels at any DPI (per-monitor v1: Wine refuses v2).
void dpiAware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  // The function is looked up at run time because older systems do not export it; linking to it
  // would keep the program from starting there. Without it the process keeps its default DPI
  // behaviour.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto set = user32 ? reinterpret_cast<SetContext>(
                          reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                    : nullptr;
  if (set) set(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-3)));
}

}  // namespace

// Reads the arguments, sets the DPI mode and runs one verb, mapping what it throws to the exit
// code.
int main() {
  int argc = 0;
  // Splits the wide command line itself, so class names and texts outside the ANSI code page
  // arrive unchanged.
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::wstring> args;
  for (int i = 1; argv && i < argc; ++i) args.emplace_back(argv[i]);
  // The array and its strings are one block, freed in one call once `args` holds copies of them.
  if (argv) LocalFree(argv);
  // Has to come before run(), since window and cursor coordinates depend on the DPI mode in force
  // when they are read.
  dpiAware();
  try {
    return run(args);
  } catch (const Usage& u) {
    write(STD_ERROR_HANDLE, "wdrive: " + utf8(u.what) + "\n" + utf8(kUsage));
    return 2;
  } catch (const Failure& f) {
    // Names the verb in the message, so that a test log with many runs shows which one failed.
    write(STD_ERROR_HANDLE, "wdrive " + (args.empty() ? std::string() : utf8(args[0])) + ": " + utf8(f.what) + "\n");
    return 1;
  }
}
