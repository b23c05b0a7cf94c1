// Shell links (IShellLinkW with IPersistFile), the desktop's known folder and
// shell change notices for the shell seam. ole32 and shell32 are bound by name
// at first use, so a missing function fails only the call that needs it.

// <windows.h> first: the other system headers build on it.
#include "platform/win32/win32.h"
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "platform/shell.h"
#include "platform/win32/win32_support.h"

namespace tonvari::platform {

using win32::ComPtr;
using win32::fromWide;
using win32::SystemFunction;
using win32::toWide;

namespace {

// The ids are spelt out here: the program links no uuid library.
constexpr GUID kClsidShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIidIShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIidIPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kFolderIdDesktop = {0xB4BFCC3A, 0xDB2C, 0x424C, {0xB0, 0x29, 0x7F, 0xE9, 0x9A, 0x87, 0xC6, 0x41}};

using CoInitializeExFn = HRESULT(WINAPI*)(LPVOID, DWORD);
using CoUninitializeFn = void(WINAPI*)();
using CoCreateInstanceFn = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
using CoTaskMemFreeFn = void(WINAPI*)(LPVOID);
using SHGetKnownFolderPathFn = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
using SHChangeNotifyFn = void(WINAPI*)(LONG, UINT, LPCVOID, LPCVOID);

// A bind failure with code 0 becomes kE_FAIL, since HRESULT_FROM_WIN32(0) is S_OK and would read
// as success.
HResult fromBindError(DWORD code) { return code == 0 ? kE_FAIL : static_cast<HResult>(HRESULT_FROM_WIN32(code)); }

// Calls get(buffer, units) with a buffer of kShellLinkTextUnits and copies
// the text up to its terminator.
template <class Get>
HResult readText(std::string& out, Get get) {
  // Emptied first, so a failed call never leaves earlier text in out.
  out.clear();
  std::vector<wchar_t> buf(kShellLinkTextUnits, L'\0');
  const HRESULT hr = get(buf.data(), static_cast<int>(buf.size()));
  // Forces an end to the text even if the getter filled the whole buffer, as fromWide is given
  // only a pointer and relies on the terminator.
  buf.back() = L'\0';
  if (SUCCEEDED(hr)) out = fromWide(buf.data());
  return hr;
}

// The file side of a shell link, obtained from Link::persistFile. It holds its own COM reference,
// so it may outlive the Link, but it must be gone before shellCoUninitialize ends COM on the
// thread.
class LinkFile final : public ShellLinkFile {
 public:
  explicit LinkFile(ComPtr<IPersistFile> file) : file_(std::move(file)) {}
  HResult save(const std::string& path) override {
    const std::wstring w = toWide(path);
    // TRUE makes the saved path the link's current file.
    return file_->Save(w.c_str(), TRUE);
  }
  HResult load(const std::string& path) override {
    const std::wstring w = toWide(path);
    return file_->Load(w.c_str(), STGM_READ);
  }

 private:
  ComPtr<IPersistFile> file_;
};

// Wraps one IShellLinkW. The setters change only the object in memory; to reach the disk, take
// persistFile() and call save() on it. Likewise the getters show a stored link only after load().
class Link final : public ShellLink {
 public:
  explicit Link(ComPtr<IShellLinkW> link) : link_(std::move(link)) {}

  // The temporary wide string lives until the end of the full expression, which covers the whole
  // call; the other setters rely on this too.
  HResult setPath(const std::string& v) override { return link_->SetPath(toWide(v).c_str()); }
  HResult setArguments(const std::string& v) override { return link_->SetArguments(toWide(v).c_str()); }
  HResult setWorkingDirectory(const std::string& v) override { return link_->SetWorkingDirectory(toWide(v).c_str()); }
  HResult setDescription(const std::string& v) override { return link_->SetDescription(toWide(v).c_str()); }
  HResult setIconLocation(const std::string& file, int index) override {
    return link_->SetIconLocation(toWide(file).c_str(), index);
  }
  HResult getRawPath(std::string& out) override {
    // SLGP_RAWPATH returns the path as stored, with environment variables such as %windir% left
    // unexpanded. A link without a path gives S_FALSE, which counts as success and leaves out
    // empty.
    return readText(out, [&](wchar_t* b, int n) { return link_->GetPath(b, n, nullptr, SLGP_RAWPATH); });
  }
  HResult getArguments(std::string& out) override {
    return readText(out, [&](wchar_t* b, int n) { return link_->GetArguments(b, n); });
  }
  HResult getWorkingDirectory(std::string& out) override {
    return readText(out, [&](wchar_t* b, int n) { return link_->GetWorkingDirectory(b, n); });
  }
  HResult getDescription(std::string& out) override {
    return readText(out, [&](wchar_t* b, int n) { return link_->GetDescription(b, n); });
  }
  HResult getIconLocation(std::string& file, int& index) override {
    // Set beforehand so that the caller reads a defined index even if the call fails.
    index = 0;
    return readText(file, [&](wchar_t* b, int n) { return link_->GetIconLocation(b, n, &index); });
  }
  HResult persistFile(std::unique_ptr<ShellLinkFile>& out) override {
    out.reset();
    ComPtr<IPersistFile> file;
    // QueryInterface returns another interface of the same object, so loading through the file
    // changes what the Link's getters return.
    const HRESULT hr = link_->QueryInterface(kIidIPersistFile, file.putVoid());
    if (SUCCEEDED(hr) && file) out = std::make_unique<LinkFile>(std::move(file));
    return hr;
  }

 private:
  ComPtr<IShellLinkW> link_;
};

}  // namespace

// Call on the thread that will use the links, before createShellLink. S_FALSE means COM was
// already initialised there; it is a success and needs its own shellCoUninitialize. A thread
// already in another apartment model gets RPC_E_CHANGED_MODE, which must not be balanced.
HResult shellCoInitialize() {
  static const SystemFunction<CoInitializeExFn> fn(L"ole32.dll", "CoInitializeEx");
  if (!fn) return fromBindError(fn.bindErrorCode());
  return fn(nullptr, COINIT_APARTMENTTHREADED);
}

// One call for each successful shellCoInitialize, on the same thread, after the link objects have
// been released.
void shellCoUninitialize() {
  static const SystemFunction<CoUninitializeFn> fn(L"ole32.dll", "CoUninitialize");
  if (fn) fn();
}

HResult createShellLink(std::unique_ptr<ShellLink>& out) {
  out.reset();
  static const SystemFunction<CoCreateInstanceFn> create(L"ole32.dll", "CoCreateInstance");
  if (!create) return fromBindError(create.bindErrorCode());
  ComPtr<IShellLinkW> link;
  // Asks for the in-process shell link object. COM must be initialised on this thread, or the call
  // fails with CO_E_NOTINITIALIZED and out stays null.
  const HRESULT hr = create(kClsidShellLink, nullptr, CLSCTX_INPROC_SERVER, kIidIShellLinkW, link.putVoid());
  if (SUCCEEDED(hr) && link) out = std::make_unique<Link>(std::move(link));
  return hr;
}

HResult desktopKnownFolder(std::string& path) {
  path.clear();
  static const SystemFunction<SHGetKnownFolderPathFn> getPath(L"shell32.dll", "SHGetKnownFolderPath");
  static const SystemFunction<CoTaskMemFreeFn> taskMemFree(L"ole32.dll", "CoTaskMemFree");
  if (!getPath) return fromBindError(getPath.bindErrorCode());
  // Both functions must be bound before the folder is asked for; otherwise a buffer could be
  // returned with no way to free it.
  if (!taskMemFree) return fromBindError(taskMemFree.bindErrorCode());
  PWSTR buffer = nullptr;
  const HRESULT hr = getPath(kFolderIdDesktop, 0, nullptr, &buffer);
  // Copied before the buffer is freed below.
  if (SUCCEEDED(hr)) path = fromWide(buffer);
  taskMemFree(buffer);  // also on failure, as the function's contract asks
  return hr;
}

void shellChangeNotify(ShellChange event, const std::string& path) {
  static const SystemFunction<SHChangeNotifyFn> notify(L"shell32.dll", "SHChangeNotify");
  if (!notify) return;
  LONG id = SHCNE_CREATE;
  switch (event) {
    case ShellChange::create: id = SHCNE_CREATE; break;
    case ShellChange::updateItem: id = SHCNE_UPDATEITEM; break;
    case ShellChange::remove: id = SHCNE_DELETE; break;
    case ShellChange::updateDir: id = SHCNE_UPDATEDIR; break;
  }
  const std::wstring w = toWide(path);
  // SHCNF_PATHW says the item is a wide path, so w has to stay alive during the call. SHCNF_FLUSH
  // makes the call wait until the notice has been delivered, so it can take a moment.
  notify(id, SHCNF_PATHW | SHCNF_FLUSH, w.c_str(), nullptr);
}

}  // namespace tonvari::platform
