// PipedChild's pipes and process over CreateProcessW.
//
// Both pipes are named pipes whose ends on this side are opened for
// overlapped I/O, so that a read can wait with a time limit and a read or a
// write can be interrupted from another thread without closing its handle.
// The bytes go through ReadFile and WriteFile as they are (text-mode stdio
// would end the input at a byte 0x1A).
#include "platform/child_process.h"

#include <atomic>

#include "platform/win32/win32_support.h"
#include "support/format.h"

namespace tonvari::platform::child_backend {

using win32::ScopedHandle;
using win32::systemErrorText;
using win32::toWide;

struct Process {
  ScopedHandle process;
  DWORD pid = 0;
  ScopedHandle in;   // writing end of the child's standard input (overlapped)
  ScopedHandle out;  // reading end of its standard output (overlapped)
  ScopedHandle readEvent, writeEvent;
  ScopedHandle cancelEvent;  // set by interrupt(), never reset
  bool reaped = false;
};

namespace {

Error codeError(std::string_view op, DWORD code) { return Error(format("%s: %s", op, systemErrorText(code))); }
Error lastError(std::string_view op) { return codeError(op, GetLastError()); }
Error cancelledError(std::string_view op) { return Error(format("%s: interrupted", op), ErrorKind::cancelled); }

// Owns a PROC_THREAD_ATTRIBUTE_LIST.
class AttributeList {
 public:
  Error init(DWORD count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list_, count, 0, &size)) {
      list_ = nullptr;
      return lastError("start child: attribute list");
    }
    return Error();
  }
  ~AttributeList() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

std::wstring uniquePipeName() {
  static std::atomic<unsigned> counter{0};
  wchar_t name[96];
  swprintf(name, std::size(name), L"\\\\.\\pipe\\tonvari-child-%lu-%lu-%u", GetCurrentProcessId(),
           static_cast<unsigned long>(GetTickCount()), counter.fetch_add(1));
  return name;
}

}  // namespace

void ProcessDeleter::operator()(Process* p) const {
  closePipes(*p);
  if (!p->reaped && p->process.valid()) {
    TerminateProcess(p->process.get(), 1);
    WaitForSingleObject(p->process.get(), INFINITE);
  }
  delete p;
}

Result<Process*> start(const ChildCommand& command) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

  // The child's input: a named pipe, overlapped on this side. Our ends are
  // never inheritable; the child's are.
  const std::wstring inName = uniquePipeName();
  ScopedHandle in(CreateNamedPipeW(
      inName.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536, 65536, 0, nullptr));
  if (!in.valid()) return lastError("start child: input pipe");
  ScopedHandle childIn(
      CreateFileW(inName.c_str(), GENERIC_READ, 0, &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!childIn.valid()) return lastError("start child: input pipe");

  // The child's output: a named pipe, overlapped on this side.
  const std::wstring pipeName = uniquePipeName();
  ScopedHandle out(CreateNamedPipeW(
      pipeName.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536, 65536, 0, nullptr));
  if (!out.valid()) return lastError("start child: output pipe");
  ScopedHandle childOut(
      CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!childOut.valid()) return lastError("start child: output pipe");

  ScopedHandle childErr(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!childErr.valid()) return lastError("start child: null device");

  ScopedHandle readEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ScopedHandle writeEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ScopedHandle cancelEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!readEvent.valid() || !writeEvent.valid() || !cancelEvent.valid()) return lastError("start child: event");

  // Only these three handles are inherited, whatever else of this process is
  // inheritable.
  HANDLE inherited[3] = {childIn.get(), childOut.get(), childErr.get()};
  AttributeList attributes;
  if (Error e = attributes.init(1)) return e;
  if (!UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                 nullptr, nullptr)) {
    return lastError("start child: handle list");
  }

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = childIn.get();
  si.StartupInfo.hStdOutput = childOut.get();
  si.StartupInfo.hStdError = childErr.get();
  si.lpAttributeList = attributes.get();

  const std::wstring program = toWide(command.program);
  std::wstring commandLine = win32::buildCommandLine(command.program, command.args);
  const std::wstring dir = toWide(command.workDir);
  PROCESS_INFORMATION pi{};
  // CREATE_NO_WINDOW keeps a console program from opening a console window.
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, dir.empty() ? nullptr : dir.c_str(),
                      &si.StartupInfo, &pi)) {
    return Error(format("start %s: %s", command.program, systemErrorText(GetLastError())));
  }
  CloseHandle(pi.hThread);

  auto* p = new Process;
  p->process = ScopedHandle(pi.hProcess);
  p->pid = pi.dwProcessId;
  p->in = std::move(in);
  p->out = std::move(out);
  p->readEvent = std::move(readEvent);
  p->writeEvent = std::move(writeEvent);
  p->cancelEvent = std::move(cancelEvent);
  return p;  // the child's ends close here, so that its end of output is seen
}

uint32_t pid(const Process& p) { return p.pid; }

Error write(Process& p, std::string_view bytes) {
  if (!p.in.valid()) return Error("write to child: its input is closed");
  while (!bytes.empty()) {
    if (WaitForSingleObject(p.cancelEvent.get(), 0) == WAIT_OBJECT_0) return cancelledError("write to child");
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    OVERLAPPED ov{};
    ov.hEvent = p.writeEvent.get();
    ResetEvent(ov.hEvent);
    DWORD written = 0;
    if (!WriteFile(p.in.get(), bytes.data(), chunk, nullptr, &ov)) {
      const DWORD code = GetLastError();
      if (code != ERROR_IO_PENDING) return codeError("write to child", code);
      // A child that does not read keeps the write pending: wait for it or
      // for interrupt(), never for ever on a handle nobody can close.
      HANDLE events[2] = {ov.hEvent, p.cancelEvent.get()};
      const DWORD waited = WaitForMultipleObjects(2, events, FALSE, INFINITE);
      if (waited != WAIT_OBJECT_0) {
        CancelIoEx(p.in.get(), &ov);
        GetOverlappedResult(p.in.get(), &ov, &written, TRUE);
        return waited == WAIT_OBJECT_0 + 1 ? cancelledError("write to child") : lastError("write to child");
      }
    }
    if (!GetOverlappedResult(p.in.get(), &ov, &written, FALSE)) return lastError("write to child");
    bytes.remove_prefix(written);
  }
  return Error();
}

Result<size_t> read(Process& p, char* buffer, size_t size, int64_t timeoutMillis) {
  if (!p.out.valid()) return Error("read from child: its output is closed", ErrorKind::endOfStream);
  if (WaitForSingleObject(p.cancelEvent.get(), 0) == WAIT_OBJECT_0) return cancelledError("read from child");
  OVERLAPPED ov{};
  ov.hEvent = p.readEvent.get();
  ResetEvent(ov.hEvent);
  const DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  DWORD n = 0;
  if (ReadFile(p.out.get(), buffer, want, &n, &ov)) return static_cast<size_t>(n);
  DWORD code = GetLastError();
  if (code == ERROR_BROKEN_PIPE) return size_t{0};
  if (code != ERROR_IO_PENDING) return codeError("read from child", code);
  const DWORD limit = timeoutMillis < 0 ? INFINITE : static_cast<DWORD>(std::min<int64_t>(timeoutMillis, 0x7FFFFFFF));
  HANDLE events[2] = {ov.hEvent, p.cancelEvent.get()};
  const DWORD waited = WaitForMultipleObjects(2, events, FALSE, limit);
  if (waited == WAIT_TIMEOUT || waited == WAIT_OBJECT_0 + 1) {
    CancelIoEx(p.out.get(), &ov);
    // The read may have completed meanwhile: its bytes count.
    if (GetOverlappedResult(p.out.get(), &ov, &n, TRUE)) return static_cast<size_t>(n);
    code = GetLastError();
    if (code == ERROR_OPERATION_ABORTED) {
      if (waited != WAIT_TIMEOUT) return cancelledError("read from child");
      return Error("read from child: timed out", ErrorKind::timedOut);
    }
    if (code == ERROR_BROKEN_PIPE) return size_t{0};
    return codeError("read from child", code);
  }
  if (waited != WAIT_OBJECT_0) return lastError("read from child");
  if (GetOverlappedResult(p.out.get(), &ov, &n, FALSE)) return static_cast<size_t>(n);
  code = GetLastError();
  if (code == ERROR_BROKEN_PIPE) return size_t{0};
  return codeError("read from child", code);
}

void closePipes(Process& p) {
  p.in.reset();
  p.out.reset();
}

void interrupt(Process& p) { SetEvent(p.cancelEvent.get()); }

Result<uint32_t> wait(Process& p) {
  if (p.reaped) return Error("wait for child: already waited for");
  if (WaitForSingleObject(p.process.get(), INFINITE) == WAIT_FAILED) return lastError("wait for child");
  DWORD code = 0;
  if (!GetExitCodeProcess(p.process.get(), &code)) return lastError("wait for child");
  p.reaped = true;
  return static_cast<uint32_t>(code);
}

Error kill(Process& p) {
  if (p.reaped) return Error("kill child: it has ended");
  if (!TerminateProcess(p.process.get(), 1)) return lastError("kill child");
  return Error();
}

}  // namespace tonvari::platform::child_backend
