// The Windows backend against the real system (run under Wine).

// <windows.h> first: the other system headers build on it.
#include "platform/win32/win32.h"
#include <shellapi.h>
#include <winver.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/instance.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "platform/win32/win32_support.h"
#include "support/paths.h"

namespace tonvari::platform {
namespace {

using win32::fromWide;
using win32::toWide;

// Writes each byte as two lower-case digits, high half first: 0xba gives index 11, then 10, so
// "ba". A 32-byte digest becomes 64 characters, the form the SHA-256 test compares.
std::string hex(const std::array<uint8_t, 32>& d) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : d) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// Only 'A' to 'Z' move, by 32 ('A' 65 becomes 'a' 97). The bytes of a multi-byte UTF-8 character
// all lie outside that range, so Korean in a path comes through unchanged.
std::string lowerAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

// A fresh folder under the temporary folder, removed afterwards.
class TempFolder {
 public:
  // The process id in the name keeps two runs at the same time apart. What an earlier process with
  // the same id left behind is removed first, so a test starts with an empty folder. Errors land
  // in ec and are dropped; a folder that could not be made shows up as a failure in the test that
  // uses it.
  explicit TempFolder(std::string_view leaf) {
    path_ = joinPath(tempDir(), std::string(leaf) + "-" + std::to_string(processId()));
    std::error_code ec;
    std::filesystem::remove_all(pathFromUtf8(path_), ec);
    std::filesystem::create_directories(pathFromUtf8(path_), ec);
  }
  // With an error_code, a failed removal is reported there instead of thrown, which a destructor
  // must not do. A file still open without delete sharing stays behind, so tests close their
  // handles before this runs.
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(pathFromUtf8(path_), ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Binary mode matters: text mode would turn "\r\n" into "\n", and the log comparisons would fail.
// A file that cannot be opened reads as an empty string, with no error of its own.
std::string readFile(const std::string& path) {
  std::ifstream in(pathFromUtf8(path), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Win32System, ExecutableAndSession) {
  auto exe = executablePath();
  ASSERT_TRUE(exe.ok()) << exe.error().text();
  // Compared in lower case, because the case of the path is whatever the process was started with
  // or the disk holds.
  EXPECT_TRUE(lowerAscii(*exe).ends_with("\\win32_tests.exe")) << *exe;
  // Characters 1 and 2 of "C:\..." are ":\", so this asks for a path with a drive letter, not a
  // UNC or "\\?\" form.
  EXPECT_EQ(exe->substr(1, 2), ":\\") << *exe;
  EXPECT_TRUE(std::filesystem::exists(pathFromUtf8(*exe)));

  EXPECT_EQ(processId(), GetCurrentProcessId());
  auto session = processSessionId();
  ASSERT_TRUE(session.ok()) << session.error().text();
  // The system's own answer for this process, to hold against the one from processSessionId.
  DWORD expected = 0;
  ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &expected));
  EXPECT_EQ(*session, expected);
}

TEST(Win32System, EnvironmentTellsUnsetFromEmpty) {
  const std::string longValue(3000, 'x');
  struct Case {
    const char* name;
    const wchar_t* set;  // null: not set
    std::optional<std::string> want;
  } cases[] = {
      {"TONVARI_TEST_UNSET", nullptr, std::nullopt},
      {"TONVARI_TEST_EMPTY", L"", std::string()},
      {"TONVARI_TEST_KOREAN", L"\uc124\uc815 \ud3f4\ub354 C:\\\uc0ac\uc6a9\uc790", "설정 폴더 C:\\사용자"},
  };
  for (const Case& c : cases) {
    const std::wstring name = toWide(c.name);
    // Removing a variable that is not there makes SetEnvironmentVariableW return FALSE, so a
    // failure is accepted in the row whose value is null.
    ASSERT_TRUE(SetEnvironmentVariableW(name.c_str(), c.set) || c.set == nullptr);
    EXPECT_EQ(getEnv(c.name), c.want) << c.name;
    // The environment belongs to the whole process: the variable goes again so that later tests do
    // not see it.
    SetEnvironmentVariableW(name.c_str(), nullptr);
  }
  // Longer than the first buffer.
  ASSERT_TRUE(SetEnvironmentVariableW(L"TONVARI_TEST_LONG", toWide(longValue).c_str()));
  EXPECT_EQ(getEnv("TONVARI_TEST_LONG"), longValue);
  SetEnvironmentVariableW(L"TONVARI_TEST_LONG", nullptr);
  // An empty name counts as unset, not as a variable with an empty value.
  EXPECT_EQ(getEnv(""), std::nullopt);
}

TEST(Win32System, Folders) {
  auto roaming = roamingAppDataDir();
  auto cache = userCacheDir();
  ASSERT_TRUE(roaming.ok()) << roaming.error().text();
  ASSERT_TRUE(cache.ok()) << cache.error().text();
  EXPECT_TRUE(std::filesystem::is_directory(pathFromUtf8(*roaming))) << *roaming;
  EXPECT_TRUE(std::filesystem::is_directory(pathFromUtf8(*cache))) << *cache;
  EXPECT_NE(*roaming, *cache);

  const std::string temp = tempDir();
  ASSERT_FALSE(temp.empty());
  // The system gives its temporary path with a backslash at the end; tempDir has to return it
  // without one.
  EXPECT_NE(temp.back(), '\\') << temp;
  EXPECT_TRUE(std::filesystem::is_directory(pathFromUtf8(temp))) << temp;

  // The current directory comes back in UTF-8, Korean included.
  TempFolder folder("현재 폴더");
  auto before = currentDir();
  ASSERT_TRUE(before.ok()) << before.error().text();
  ASSERT_TRUE(SetCurrentDirectoryW(toWide(folder.path()).c_str()));
  auto inside = currentDir();
  // Goes back before the next ASSERT can leave the test. Windows keeps a process's current
  // directory open, so the TempFolder destructor could not remove it otherwise.
  SetCurrentDirectoryW(toWide(*before).c_str());
  ASSERT_TRUE(inside.ok()) << inside.error().text();
  EXPECT_EQ(*inside, folder.path());

  auto host = hostName();
  ASSERT_TRUE(host.ok()) << host.error().text();
  EXPECT_FALSE(host->empty());
}

TEST(Win32System, ClockAndZone) {
  const Time a = now();
  sleepMillis(20);
  const Time b = now();
  FILETIME ft{};
  GetSystemTimeAsFileTime(&ft);
  // FILETIME counts steps of 100 ns since 1601 in two 32-bit halves; the high half is widened
  // before the shift, or its bits would be lost.
  const int64_t ticks = static_cast<int64_t>((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  // Takes off the ticks between 1601 and 1970, then divides by the 10,000,000 ticks of a second:
  // 116444736010000000 gives 1.
  const int64_t systemUnixSeconds = (ticks - 116444736000000000LL) / 10000000;
  // Two seconds of slack, since the clocks are read one after the other and both divisions drop
  // the fraction.
  EXPECT_LE(std::llabs(b.unixNanos / 1000000000 - systemUnixSeconds), 2);

  ASSERT_TRUE(a.hasMono && b.hasMono);
  // Asks for 15 of the 20 ms, because a sleep can measure a little short at the timer's
  // resolution.
  EXPECT_GE(b.monoNanos - a.monoNanos, 15 * 1000000LL);  // the sleep passed on the monotonic clock too

  // The offset stored in a Time must be the one that holds at its own instant.
  EXPECT_EQ(b.offsetSeconds, localOffsetSeconds(b.unixNanos / 1000000000));
  // Any real zone lies within UTC-12 .. UTC+14, in quarter hours.
  for (int64_t s : {int64_t{0}, int64_t{1798000000}, b.unixNanos / 1000000000, int64_t{-20000000000}}) {
    // The instants include a negative one before 1601, where FILETIME begins, so times outside the
    // system's range must give a plausible offset too.
    const int32_t off = localOffsetSeconds(s);
    EXPECT_LE(std::abs(off), 14 * 3600) << s;
    // Seoul's 32400 is 36 quarter hours and leaves 0; an offset with stray minutes or seconds
    // would leave a remainder.
    EXPECT_EQ(off % 900, 0) << s;
  }
  TIME_ZONE_INFORMATION tzi{};
  GetTimeZoneInformation(&tzi);
  // The biases are minutes to add to local time to reach UTC, so the sign turns round. Seoul has
  // -540 and 0: -(-540) * 60 = 32400. In New York, 300 and a daylight bias of -60 give -14400.
  const int32_t standard = -(tzi.Bias + tzi.StandardBias) * 60;
  const int32_t daylight = -(tzi.Bias + tzi.DaylightBias) * 60;
  const int32_t current = localOffsetSeconds(b.unixNanos / 1000000000);
  // Either offset passes, because the test can run at any time of the year.
  EXPECT_TRUE(current == standard || current == daylight) << current;
}

// Run by ctest a second time with TZ=America/New_York (Wine takes the zone
// from TZ): the offset follows that instant's rules, daylight saving and its
// changes across the years included.
TEST(Win32Zone, OffsetAtAnInstantInNewYork) {
  // Without that zone the table below does not apply, so the test is skipped, not failed. An unset
  // TZ is nullopt and compares unequal as well.
  if (getEnv("TZ") != std::optional<std::string>("America/New_York")) GTEST_SKIP() << "TZ is not America/New_York";
  struct Case {
    int64_t unixSeconds;
    int32_t want;
  } cases[] = {
      {1768478400, -5 * 3600},  // 2026-01-15 12:00 UTC
      {1784116800, -4 * 3600},  // 2026-07-15 12:00 UTC
      {1772953199, -5 * 3600},  // 2026-03-08 06:59:59 UTC, a second before the change
      {1772953200, -4 * 3600},  // 2026-03-08 07:00:00 UTC
      {1142424000, -5 * 3600},  // 2006-03-15 12:00 UTC: daylight time began in April then
  };
  // The two rows a second apart pin the change itself: 1772953199 still gives -18000, 1772953200
  // gives -14400. The 2006 row catches an offset worked out with today's rules, under which
  // daylight time would already have begun on 12 March and the result would be -14400.
  for (const Case& c : cases) EXPECT_EQ(localOffsetSeconds(c.unixSeconds), c.want) << c.unixSeconds;
}

TEST(Win32System, Sha256) {
  EXPECT_EQ(hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // A million bytes are exactly 15625 blocks of 64, so this covers long input and padding that
  // needs a block of its own.
  EXPECT_EQ(hex(sha256(std::string(1000000, 'a'))), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Win32System, SystemErrorTexts) {
  // The words differ between Windows and Wine; the form does not.
  for (DWORD code : {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_ALREADY_EXISTS}, DWORD{ERROR_FILE_NOT_FOUND}}) {
    const std::string text = win32::systemErrorText(code);
    EXPECT_FALSE(text.empty());
    // System messages end in a line break, which has to be gone so that the text fits into one log
    // or error line.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    // rfind from position 0 can only match at the very start, so this says that the text is not
    // the numbered fallback checked below.
    EXPECT_NE(text.rfind("winapi error", 0), 0u) << text;
  }
  // A code for which the system has no message gets the fallback, with the number in decimal:
  // 0x2badf00d is 732819469.
  EXPECT_EQ(win32::systemErrorText(0x2badf00d), "winapi error #732819469");

  // A function or DLL that is missing fails its binding with the system's text.
  using Fn = int(WINAPI*)();
  // The DLL is there and only the name is missing, so the error must come from the function
  // lookup.
  const win32::SystemFunction<Fn> noFunction(L"kernel32.dll", "TonvariNoSuchFunction");
  EXPECT_FALSE(noFunction);
  EXPECT_EQ(noFunction.bindError().text(), win32::systemErrorText(ERROR_PROC_NOT_FOUND));
  // Here loading the DLL already fails, and that error must be kept, not one from a later lookup.
  const win32::SystemFunction<Fn> noModule(L"tonvari_no_such_module.dll", "Anything");
  EXPECT_FALSE(noModule);
  EXPECT_EQ(noModule.bindError().text(), win32::systemErrorText(ERROR_MOD_NOT_FOUND));
  const win32::SystemFunction<decltype(&::GetCurrentProcessId)> bound(L"kernel32.dll", "GetCurrentProcessId");
  // ASSERT, because the next line calls through the binding.
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound(), GetCurrentProcessId());
}

TEST(Win32System, WriteStandardOutputWritesTheBytesAsTheyAre) {
  TempFolder folder("stdout");
  const std::string file = joinPath(folder.path(), "out.txt");
  // Share mode 0 locks everyone else out until CloseHandle, so the file can only be read back
  // after that.
  HANDLE h = CreateFileW(toWide(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The standard handle is shared by the whole process. It is kept here and put back before the
  // checks, so the rest of the run writes where it did before.
  HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, h);
  writeStandardOutput("{\"mode\":\"스피커\"}\n");
  // An empty write must leave the file as it is.
  writeStandardOutput("");
  SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
  writeStandardOutput("dropped");  // no handle: nothing happens
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(h);
  // The line still ends in a bare "\n" and the Korean is still UTF-8: neither line ends nor code
  // page were converted. The text written without a handle is absent.
  EXPECT_EQ(readFile(file), "{\"mode\":\"스피커\"}\n");
}

TEST(Win32System, AppendFileOnceSharesTheFile) {
  TempFolder folder("로그");
  const std::string log = joinPath(folder.path(), "Tonvari.diagnostic.log");
  // The file does not exist yet, so the first append also has to create it.
  ASSERT_TRUE(appendFileOnce(log, "첫 줄\r\n").ok());
  // Another process reading the log with every sharing mode, as a viewer or a
  // second instance does: appending still works, and so does renaming the
  // file away (rotation) while that handle stays open.
  HANDLE reader = CreateFileW(toWide(log).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // The reader's handle is open with read access, so the append only succeeds if it shares reading
  // itself.
  ASSERT_TRUE(appendFileOnce(log, "second\r\n").ok());
  const std::string rotated = log + ".1";
  // Renaming needs every open handle on the file to share deletion. It would fail if an append had
  // left a handle open without that.
  EXPECT_TRUE(MoveFileW(toWide(log).c_str(), toWide(rotated).c_str()));
  CloseHandle(reader);
  EXPECT_EQ(readFile(rotated), "첫 줄\r\nsecond\r\n");
  // After the rename the old name is free, and the append must begin a new file there instead of
  // following the rotated one.
  ASSERT_TRUE(appendFileOnce(log, "new\r\n").ok());
  EXPECT_EQ(readFile(log), "new\r\n");

  const Error missing = appendFileOnce(joinPath(folder.path(), "no-such-folder\\x.log"), "x");
  // An Error is true when it holds a failure, the reverse of a Result's ok().
  ASSERT_TRUE(missing);
  // The missing folder is not created on the way; the system's "path not found" is passed on,
  // which is another code than "file not found".
  EXPECT_EQ(missing.text(), win32::systemErrorText(ERROR_PATH_NOT_FOUND));
}

TEST(Win32Instance, NamedMutexExistsWhileAHandleIsOpen) {
  for (std::string name : {std::string("Local\\TonvariTest.Mutex."), std::string("Local\\톤바리.잠금.")}) {
    // The process id keeps two test runs in one session from meeting on the same name.
    name += std::to_string(processId());
    auto first = createNamedMutex(name);
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_TRUE(*first);
    EXPECT_FALSE(first->alreadyExisted());
    // The same name opens the same kernel object, which is how a second instance learns of the
    // first.
    auto second = createNamedMutex(name);
    ASSERT_TRUE(second.ok()) << second.error().text();
    EXPECT_TRUE(second->alreadyExisted());
    // The name lives on after this, because the second handle still holds the object; only the
    // last close frees it.
    first->close();
    EXPECT_FALSE(*first);
    {
      // The move must leave the source empty, or two owners would close one handle. At the closing
      // brace the last handle goes and the name is free for the third call.
      NamedMutex moved = std::move(*second);  // the owner that goes closes it
      EXPECT_FALSE(*second);
    }
    auto third = createNamedMutex(name);
    ASSERT_TRUE(third.ok()) << third.error().text();
    EXPECT_FALSE(third->alreadyExisted()) << "closing both handles frees the name";
  }
  // A name in a namespace that does not exist: no handle, the system's text.
  auto bad = createNamedMutex("NoSuchNamespace\\TonvariTest");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), win32::systemErrorText(ERROR_PATH_NOT_FOUND));
}

constexpr UINT kTestMessage = WM_APP + 7;

// Folds both arguments into the result, so a swapped or lost one shows: 4 and 2 give 4 * 1000 + 2
// = 4002, swapped they would give 2004.
LRESULT CALLBACK testWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kTestMessage) return static_cast<LRESULT>(wp) * 1000 + lp;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(Win32Ui, LiveWindowRectAlsoWhileMinimised) {
  const std::string cls = "TonvariTestLive" + std::to_string(processId());
  const std::wstring wcls = toWide(cls);
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = wcls.c_str();
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND hwnd = CreateWindowExW(0, wcls.c_str(), L"Tonvari test", WS_POPUP, 40, 50, 120, 80, nullptr, nullptr,
                              wc.hInstance, nullptr);
  ASSERT_NE(hwnd, nullptr);
  const WindowHandle w = reinterpret_cast<WindowHandle>(hwnd);
  // Shown without activation, so the test does not take the focus from another window.
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  // Left, top, right, bottom: the window made at 40, 50 with 120 by 80 ends at 160 and 130.
  const WindowBounds placed{40, 50, 160, 130};
  EXPECT_EQ(liveWindowRect(w, false), placed);
  EXPECT_EQ(liveWindowRect(w, true), placed);  // this process is not DPI aware: the same
  ShowWindow(hwnd, SW_MINIMIZE);
  // Checked only where the system really minimised the window; elsewhere there is nothing to test.
  if (IsIconic(hwnd)) {
    // The screen rectangle it is restored to (its placement keeps it in
    // work-area coordinates), not where the minimised window sits.
    EXPECT_EQ(liveWindowRect(w, true), placed);
  }
  DestroyWindow(hwnd);
  // The handle is stale now. A destroyed window and the zero handle must both give no rectangle,
  // not an empty or old one.
  EXPECT_FALSE(liveWindowRect(w, false));
  EXPECT_FALSE(liveWindowRect(0, true));
  // A class can only be unregistered once its last window is destroyed, hence the order.
  UnregisterClassW(wcls.c_str(), wc.hInstance);
}

TEST(Win32Ui, WindowFoundByClassAndMessages) {
  const std::string cls = "TonvariTestWindow" + std::to_string(processId());
  const std::wstring wcls = toWide(cls);
  WNDCLASSW wc{};
  wc.lpfnWndProc = testWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = wcls.c_str();
  ASSERT_NE(RegisterClassW(&wc), 0);
  // A registered class alone is not a window, so nothing may be found yet.
  EXPECT_EQ(findWindow(cls), 0u);
  // A popup: Wine hands captioned windows to a window manager and, with none
  // on the virtual display, waits two seconds for one when they are destroyed.
  HWND hwnd = CreateWindowExW(0, wcls.c_str(), L"Tonvari test", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                              wc.hInstance, nullptr);
  ASSERT_NE(hwnd, nullptr);
  const WindowHandle w = reinterpret_cast<WindowHandle>(hwnd);

  EXPECT_EQ(findWindow(cls), w);
  // The class name must match as a whole, not just its beginning.
  EXPECT_EQ(findWindow(cls + "Other"), 0u);
  // With no popup of its own, the window itself is the answer.
  EXPECT_EQ(lastActivePopup(w), w);
  showWindowRestore(w);
  // The window was created without WS_VISIBLE, so being visible now is the work of
  // showWindowRestore.
  EXPECT_TRUE(IsWindowVisible(hwnd));

  // This thread owns the window, so the procedure runs inside the call and its result comes back
  // without a message loop.
  auto sent = sendMessage(w, kTestMessage, 4, 2);
  ASSERT_TRUE(sent.ok()) << sent.error().text();
  EXPECT_EQ(*sent, 4002);

  ASSERT_TRUE(postMessage(w, kTestMessage, 9, -5).ok());
  MSG msg{};
  // A posted message waits in the thread's queue; the filter takes out just this one. The -5 shows
  // that the sign of the last argument survives.
  ASSERT_TRUE(PeekMessageW(&msg, hwnd, kTestMessage, kTestMessage, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 9u);
  EXPECT_EQ(msg.lParam, -5);

  DestroyWindow(hwnd);
  EXPECT_EQ(findWindow(cls), 0u);
  EXPECT_FALSE(postMessage(w, kTestMessage, 0, 0).ok());
  auto gone = sendMessage(w, kTestMessage, 0, 0);
  ASSERT_FALSE(gone.ok());
  // Windows can give an old handle value no result, so the failure must carry the system's text
  // instead of passing for a result of 0.
  EXPECT_EQ(gone.error().text(), win32::systemErrorText(ERROR_INVALID_WINDOW_HANDLE));
  UnregisterClassW(wcls.c_str(), wc.hInstance);
}

// The colour bitmap of an icon, which is then destroyed; all zero when it
// has none.
BITMAP colourBitmapOf(HICON icon) {
  BITMAP bm{};
  ICONINFO ii{};
  if (GetIconInfo(icon, &ii)) {
    if (GetObjectW(ii.hbmColor, sizeof(bm), &bm) == 0) bm = BITMAP{};
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
  }
  DestroyIcon(icon);
  return bm;
}

TEST(Win32Resources, ManifestSelectsCommonControls6AndIconIsThere) {
  // The manifest's dependency makes the loader take comctl32 from the
  // side-by-side store (version 6), not the system folder's version 5.
  HMODULE comctl = LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(comctl, nullptr);
  wchar_t path[MAX_PATH * 2];
  ASSERT_GT(GetModuleFileNameW(comctl, path, static_cast<DWORD>(std::size(path))), 0u);
  EXPECT_NE(lowerAscii(fromWide(path)).find("\\winsxs\\amd64_microsoft.windows.common-controls_"), std::string::npos)
      << fromWide(path);

  // The icon group holds 16, 32, 48 and 256 pixels, and each image decodes
  // as itself (not a neighbour scaled): 16, 32 and 48 are DIBs with an AND
  // mask, 256 is PNG. Read from the group's directory (GRPICONDIR: three
  // WORDs, then 14-byte entries ending in the RT_ICON id).
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC group = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_NE(group, nullptr);
  const auto* dir = static_cast<const unsigned char*>(LockResource(LoadResource(self, group)));
  ASSERT_NE(dir, nullptr);
  const int count = dir[4] | dir[5] << 8;
  std::vector<int> sizes;
  for (int i = 0; i < count; ++i) {
    const unsigned char* e = dir + 6 + 14 * i;
    const int size = e[0] == 0 ? 256 : e[0];
    const int id = e[12] | e[13] << 8;
    sizes.push_back(size);
    SCOPED_TRACE(size);
    HRSRC image = FindResourceW(self, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));  // RT_ICON
    ASSERT_NE(image, nullptr);
    auto* bytes = static_cast<BYTE*>(LockResource(LoadResource(self, image)));
    const DWORD length = SizeofResource(self, image);
    const bool png = length > 4 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
    EXPECT_EQ(png, size == 256);
    HICON icon = CreateIconFromResourceEx(bytes, length, TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr) << GetLastError();
    const BITMAP bm = colourBitmapOf(icon);
    EXPECT_EQ(bm.bmWidth, size);
    EXPECT_EQ(bm.bmHeight, size);
    EXPECT_EQ(bm.bmBitsPixel, 32);
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 256}));

  // and the loader picks the exact image for each size
  for (int size : {16, 32, 48, 256}) {
    SCOPED_TRACE(size);
    HICON icon = static_cast<HICON>(LoadImageW(self, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr) << GetLastError();
    EXPECT_EQ(colourBitmapOf(icon).bmWidth, size);
  }
}

// The version resource as Explorer's details tab and support staff read it:
// from the shipped Tonvari.exe when TONVARI_VERSIONED_EXE names it, else from
// this test, which carries the same resources.
TEST(Win32Resources, VersionResourceNamesTheProductAndItsVersion) {
  wchar_t self[MAX_PATH * 2];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self))), 0u);
  const wchar_t* named = _wgetenv(L"TONVARI_VERSIONED_EXE");
  // A variable that is set but empty counts as not set, and the test's own path is used.
  const std::wstring file = named != nullptr && *named != 0 ? std::wstring(named) : std::wstring(self);
  SCOPED_TRACE(fromWide(file));
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  ASSERT_GT(size, 0u) << GetLastError();
  // Every pointer VerQueryValueW returns below points into this block, so it must stay alive and
  // unchanged to the end of the test.
  std::vector<unsigned char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, (1u << 16) | 2u);
  EXPECT_EQ(fixed->dwFileVersionLS, (7u << 16) | 14u);
  EXPECT_EQ(fixed->dwProductVersionMS, (1u << 16) | 2u);
  EXPECT_EQ(fixed->dwProductVersionLS, (7u << 16) | 14u);
  EXPECT_EQ(fixed->dwFileType, 1u);  // VFT_APP

  struct Translation {
    WORD language, codePage;
  };
  Translation* translations = nullptr;
  ASSERT_TRUE(
      VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length));
  // For this block the length is in bytes; at least one pair must be there before it is read.
  ASSERT_GE(length, sizeof(Translation));
  EXPECT_EQ(translations[0].language, 0x0412);  // Korean
  EXPECT_EQ(translations[0].codePage, 1200);    // Unicode
  // Looks a string up under the language and code page just checked: 0412, and 04B0, which is 1200
  // in hex. A missing one becomes "(missing)", so the comparison fails readably instead of reading
  // through a null pointer.
  auto value = [&](const wchar_t* name) -> std::string {
    wchar_t* text = nullptr;
    UINT chars = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\041204B0\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&text), &chars) || text == nullptr) {
      return "(missing)";
    }
    return fromWide(text);
  };
  EXPECT_EQ(value(L"FileVersion"), "1.2.7.14");
  EXPECT_EQ(value(L"ProductVersion"), "1.2.7.14");
  EXPECT_EQ(value(L"ProductName"), "Tonvari");
  EXPECT_EQ(value(L"FileDescription"), "Tonvari 오디오 장치 전환기");
  EXPECT_EQ(value(L"OriginalFilename"), "Tonvari.exe");

  // The manifest names the same version.
  HMODULE image = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(image, nullptr) << GetLastError();
  HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  const char* manifest = static_cast<const char*>(LockResource(LoadResource(image, found)));
  ASSERT_NE(manifest, nullptr);
  // A resource has no terminating zero, so its length must come from SizeofResource. The copy also
  // outlives FreeLibrary, after which the manifest pointer is no longer valid.
  const std::string text(manifest, SizeofResource(image, found));
  EXPECT_NE(text.find(R"(name="Tonvari" version="1.2.7.14")"), std::string::npos) << text;
  FreeLibrary(image);
}

// Arguments that need each rule of the quoting: white space, empty, quotes,
// backslashes before a quote and at the end, UNC paths, Korean.
const std::vector<std::vector<std::string>> kArgumentCases = {
    {"--settings", "--standalone"},
    {""},
    {"a b", "tab\there", "", "end"},
    {"quo\"te", "\"", "\\\"", "a\\\\\"b"},
    {"C:\\path\\", "C:\\path with space\\", "\\\\server\\share\\", "a\\b c\\\\"},
    {"설정", "한국어 인자", "C:\\사용자\\바탕 화면\\"},
};

TEST(Win32Process, CommandLineReadsBackAsTheArguments) {
  const std::string program = "C:\\Program Files\\톤바리\\Tonvari.exe";
  for (const auto& args : kArgumentCases) {
    // The system's parser halves backslashes before a quote, so a\\"b needs five of them there to
    // come back as two and a literal quote. A quoted argument that ends in a backslash needs that
    // one doubled, or it would swallow the closing quote.
    const std::wstring line = win32::buildCommandLine(program, args);
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    std::vector<std::string> got;
    // The array and its strings are one block, freed as a whole, so they are copied out first.
    for (int i = 0; i < argc; ++i) got.push_back(fromWide(argv[i]));
    LocalFree(argv);
    // The program comes first in the parsed list, and the parser reads it by simpler rules than
    // the rest; its space and Korean must survive too.
    std::vector<std::string> want = {program};
    want.insert(want.end(), args.begin(), args.end());
    EXPECT_EQ(got, want) << fromWide(line);
  }
}

// If the test's own path is not to be had, an empty string takes its place and no error is raised
// here; the trouble shows where the result is used.
std::string siblingExe(const char* name) { return joinPath(dirName(executablePath().valueOr("")), name); }

TEST(Win32Process, ChildGetsArgumentsAndWorkingDirectory) {
  TempFolder folder("자식 프로세스");
  const std::string out = joinPath(folder.path(), "args.txt");
  std::vector<std::string> args = {out};
  // The file is expected to hold the working directory, then one line for each argument. The
  // output path goes first in args but is not expected among the lines.
  std::string want = folder.path() + "\n";
  for (const auto& c : kArgumentCases) {
    for (const auto& a : c) {
      args.push_back(a);
      want += a + "\n";
    }
  }
  auto child = startProcess(siblingExe("win32_child_probe.exe"), args, folder.path());
  ASSERT_TRUE(child.ok()) << child.error().text();
  EXPECT_NE(child->pid(), 0u);
  // Must come before the file is read: until the child has ended, its output may be incomplete.
  auto code = child->wait();
  ASSERT_TRUE(code.ok()) << code.error().text();
  EXPECT_EQ(*code, 7u);
  EXPECT_EQ(readFile(out), want);
}

TEST(Win32Process, ExitCodesAndStartFailure) {
  wchar_t system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::string cmd = joinPath(fromWide(system), "cmd.exe");
  // An empty working directory must not make the start fail.
  auto child = startProcess(cmd, {"/c", "exit 3"}, "");
  ASSERT_TRUE(child.ok()) << child.error().text();
  auto code = child->wait();
  ASSERT_TRUE(code.ok()) << code.error().text();
  EXPECT_EQ(*code, 3u);

  // A program that does not exist is reported by the start itself, not later through an exit code.
  auto missing = startProcess(joinPath(tempDir(), "tonvari-no-such-program.exe"), {}, "");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), win32::systemErrorText(ERROR_FILE_NOT_FOUND));

  // The program exists and only the folder is missing. Just the failure is checked, not its text.
  auto badDir = startProcess(cmd, {"/c", "exit 0"}, joinPath(tempDir(), "tonvari-no-such-folder"));
  EXPECT_FALSE(badDir.ok());
}

TEST(Win32Host, AddressesScreenAndWorkArea) {
  Result<std::vector<std::string>> addrs = interfaceAddresses();
  ASSERT_TRUE(addrs.ok()) << addrs.error().text();
  // An empty list passes, since a machine may have no address to report; only blank entries are
  // wrong.
  for (const std::string& a : *addrs) EXPECT_FALSE(a.empty());
  Result<std::pair<int32_t, int32_t>> screen = primaryScreenSize();
  ASSERT_TRUE(screen.ok()) << screen.error().text();
  EXPECT_GT(screen->first, 0);
  EXPECT_GT(screen->second, 0);
  Result<ScreenRect> work = primaryWorkArea();
  ASSERT_TRUE(work.ok()) << work.error().text();
  EXPECT_LT(work->left, work->right);
  // Equality is allowed: the right edge is exclusive, so an area without a bar at that side ends
  // exactly at the screen's width.
  EXPECT_LE(work->right, screen->first);
  EXPECT_LE(work->bottom, screen->second);
}

}  // namespace
}  // namespace tonvari::platform
