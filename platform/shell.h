#pragma once
// The Windows shell at the level of its calls: shell links (IShellLinkW with
// its IPersistFile), the desktop's known folder and change notices. Each step
// answers with the HRESULT the system gave, so that the program's labels and
// checks stay in shell/, where native tests reach them.
//
// Objects are owned by std::unique_ptr: destroying one releases the COM object
// it wraps. Callers keep the order of acquisition, so that release runs in
// reverse, and use every object on the thread that initialised COM.

#include <memory>
#include <string>

#include "platform/audio.h"  // HResult and its helpers

namespace tonvari::platform {

// The text buffers of the link's getters hold this many UTF-16 units.
inline constexpr int kShellLinkTextUnits = 32768;

// IPersistFile of a shell link.
class ShellLinkFile {
 public:
  virtual ~ShellLinkFile() = default;
  // Save(path, TRUE).
  virtual HResult save(const std::string& path) = 0;
  // Load(path, STGM_READ).
  virtual HResult load(const std::string& path) = 0;
};

// IShellLinkW.
class ShellLink {
 public:
  virtual ~ShellLink() = default;
  virtual HResult setPath(const std::string& target) = 0;
  virtual HResult setArguments(const std::string& arguments) = 0;
  virtual HResult setWorkingDirectory(const std::string& folder) = 0;
  virtual HResult setDescription(const std::string& description) = 0;
  virtual HResult setIconLocation(const std::string& file, int index) = 0;
  // GetPath(SLGP_RAWPATH): the target as stored, environment variables unexpanded.
  virtual HResult getRawPath(std::string& target) = 0;
  virtual HResult getArguments(std::string& arguments) = 0;
  virtual HResult getWorkingDirectory(std::string& folder) = 0;
  virtual HResult getDescription(std::string& description) = 0;
  virtual HResult getIconLocation(std::string& file, int& index) = 0;
  // QueryInterface(IID_IPersistFile).
  virtual HResult persistFile(std::unique_ptr<ShellLinkFile>& out) = 0;
};

// CoInitializeEx(COINIT_APARTMENTTHREADED) / CoUninitialize on this thread,
// for the shell calls (a success, S_FALSE included, is balanced by one
// shellCoUninitialize).
HResult shellCoInitialize();
void shellCoUninitialize();

// CoCreateInstance(CLSID_ShellLink, CLSCTX_INPROC_SERVER, IID_IShellLinkW).
HResult createShellLink(std::unique_ptr<ShellLink>& out);

// SHGetKnownFolderPath(FOLDERID_Desktop, 0, no token); the system's buffer is
// freed before this returns.
HResult desktopKnownFolder(std::string& path);

// SHChangeNotify(event, SHCNF_PATHW | SHCNF_FLUSH, path, nullptr).
enum class ShellChange {
  create,      // SHCNE_CREATE
  updateItem,  // SHCNE_UPDATEITEM
  remove,      // SHCNE_DELETE
  updateDir,   // SHCNE_UPDATEDIR
};
void shellChangeNotify(ShellChange event, const std::string& path);

}  // namespace tonvari::platform
