// preview_settings_probe LOG TONVARI_EXE: a stand-in for the settings window
// in the preview tests under Wine. A hidden top-level window of class
// "TonvariWindowV2" that sends previews with the program's own delivery code
// and appends what it hears to LOG (UTF-8 lines):
//   ready PATH             the window exists; PATH is the preview session's
//   sent N started=0|1 at=MS   a preview went out with request number N (MS:
//                          when it was asked for)
//   ack N at=MS            0x8052 from the switcher (MS: this process's clock)
//   error TEXT             notifySwitcherPreview failed
//   state X Y locked=L top=T   0x800B; the preview session's position and options
//   reload                 0x8003 from the switcher
//   committed              the preview was ended (0x8003 to the switcher)
//   held / released        the session file was held open for reading
// Commands, posted to the window:
//   WM_APP+100 SIZE THEME  a preview of the size and theme rows (earset on)
//   WM_APP+101 0 0         notifyCommittedSwitcherConfigChanged
//   WM_APP+102 MS 0        holds the session open for reading (no delete
//                          sharing) for MS milliseconds, and meanwhile asks the
//                          switcher to turn always-on-top on (0x8007), which
//                          replaces the session
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "config/preview_session.h"
#include "core/launch.h"
#include "core/window_messages.h"
#include "modes/preview_delivery.h"
#include "platform/ui.h"
#include "platform/win32/win32_support.h"

namespace {

using namespace tonvari;

std::string logPath;
std::string tonvariExe;
modes::PreviewRequests requests;

void log(const std::string& line) {
  const std::string bytes = line + "\n";
  HANDLE f = CreateFileW(platform::win32::toWide(logPath).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD wrote = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
  CloseHandle(f);
}

std::string at() {
  LARGE_INTEGER f{}, c{};
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  const double ms = static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
  char buf[32];
  snprintf(buf, sizeof buf, " at=%.1f", ms);
  return buf;
}

void sendPreview(int size, int theme) {
  modes::PreviewControls c;
  c.sizeIndex = size;
  c.themeIndex = theme;
  c.positionIndex = 1;  // top-center
  c.startupMode = "speaker";
  c.earset = true;
  const std::string began = at();  // the settings change: before the draft is built
  modes::PreviewDeliverySeams seams;
  seams.launchSelf = [](const std::string& argument) { return core::startDetachedGUI(tonvariExe, {argument}); };
  Result<modes::PreviewSent> sent = modes::notifySwitcherPreview(c, requests, seams);
  if (!sent.ok()) {
    log("error " + sent.error().text());
    return;
  }
  log("sent " + std::to_string(sent->request) + " started=" + (sent->started ? "1" : "0") + began);
}

void holdSession(DWORD millis) {
  HANDLE f = CreateFileW(platform::win32::toWide(previewSessionFile()).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    log("error the session cannot be opened");
    return;
  }
  log("held");
  std::thread([f, millis] {
    Sleep(millis);
    CloseHandle(f);
    log("released");
  }).detach();
  if (platform::WindowHandle switcher = platform::findWindow(core::kSwitcherWindowClass)) {
    (void)platform::postMessage(switcher, core::kMessageSetWindowOptions, 307, 1);
  }
}

LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case core::kMessagePreviewShown: log("ack " + std::to_string(static_cast<uint64_t>(w)) + at()); return 0;
    case core::kMessagePreviewStateChanged: {
      std::optional<Config> s = readPreviewSession();
      if (!s) {
        log("state none");
      } else {
        log("state " + std::to_string(s->SwitcherX) + " " + std::to_string(s->SwitcherY) +
            " locked=" + (s->SwitcherPositionLocked ? "1" : "0") + " top=" + (s->SwitcherAlwaysTop ? "1" : "0"));
      }
      return 0;
    }
    case core::kMessageConfigChanged: log("reload"); return 0;
    case WM_APP + 100: sendPreview(static_cast<int>(w), static_cast<int>(l)); return 0;
    case WM_APP + 101:
      modes::notifyCommittedSwitcherConfigChanged();
      log("committed");
      return 0;
    case WM_APP + 102: holdSession(static_cast<DWORD>(w)); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(h, msg, w, l);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  logPath = platform::win32::fromWide(argv[1]);
  tonvariExe = platform::win32::fromWide(argv[2]);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TonvariWindowV2";
  if (RegisterClassExW(&wc) == 0) return 1;
  HWND h = CreateWindowExW(0, wc.lpszClassName, L"Tonvari settings probe", WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                           nullptr, wc.hInstance, nullptr);
  if (h == nullptr) return 1;
  log("ready " + previewSessionFile());
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}
