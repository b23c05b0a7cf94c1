#pragma once
// A child process spoken to in lines over its standard input and output.
//
// The child's standard error goes to the null device. It inherits nothing
// but its three standard handles (on Windows, PROC_THREAD_ATTRIBUTE_HANDLE_LIST;
// on POSIX every other descriptor is closed), and on Windows a console
// program opens no console window.
//
// The owner is moved, never copied. Destroying an owner whose child was not
// waited for closes both pipes, ends the child (kill) and reaps it; a caller
// that wants the child to end on its own closes the pipes and waits.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace tonvari::platform {

struct ChildCommand {
  std::string program;            // an absolute path (UTF-8)
  std::vector<std::string> args;  // the arguments after the program
  std::string workDir;            // the child's working folder; empty: this process's
};

namespace child_backend {
struct Process;
struct ProcessDeleter {
  void operator()(Process* p) const;
};
}  // namespace child_backend

class PipedChild {
 public:
  // No child.
  PipedChild() = default;
  PipedChild(PipedChild&&) noexcept = default;
  PipedChild& operator=(PipedChild&&) noexcept = default;

  // Starts the child. A program given by a relative path, a failure to create
  // a pipe or to start the program is an error; nothing stays open then.
  static Result<PipedChild> start(const ChildCommand& command);

  explicit operator bool() const { return process_ != nullptr; }
  // The child's process id (0 for no child).
  uint32_t pid() const;

  // Writes `line` and "\n" to the child's standard input, all of it. A child
  // that does not read blocks the write until interrupt().
  Error writeLine(std::string_view line);

  // The next line of the child's standard output, without its "\n" (and
  // without a "\r" before it). Waits at most `timeoutMillis` (negative: no
  // limit). Errors, by kind:
  //   timedOut     no whole line within the limit; what arrived is kept for
  //                the next call, so that lines are never lost
  //   endOfStream  the output ended (a last line without "\n" is dropped)
  //   tooLarge     the line, "\n" included, is longer than `maxBytes`
  Result<std::string> readLine(int64_t timeoutMillis, size_t maxBytes = 64u << 20);

  // Ends a read or write that another thread is blocked in, and every later
  // one, with an error of kind cancelled. It closes nothing, so it may be
  // called from any thread while the owner lives (a handle that another
  // thread is blocked on is never closed under it).
  void interrupt();

  // Closes the writing end of the child's input (the child sees the end of
  // its input) and the reading end of its output. No other thread may be
  // reading or writing meanwhile.
  void closePipes();

  // Waits for the child to end; its exit code. After this the owner holds
  // no running child.
  Result<uint32_t> wait();
  // Ends the child at once (it still has to be waited for).
  Error kill();

 private:
  std::unique_ptr<child_backend::Process, child_backend::ProcessDeleter> process_;
  std::string buffered_;  // output read but not yet returned
  bool ended_ = false;    // the output reached its end
};

// What each backend provides to PipedChild (child_process_posix.cpp,
// child_process_win32.cpp).
namespace child_backend {
Result<Process*> start(const ChildCommand& command);
uint32_t pid(const Process& p);
Error write(Process& p, std::string_view bytes);
// Up to `size` bytes; 0 at the end of the output; an error of kind timedOut
// when nothing arrived within `timeoutMillis` (negative: no limit).
Result<size_t> read(Process& p, char* buffer, size_t size, int64_t timeoutMillis);
void closePipes(Process& p);
void interrupt(Process& p);
Result<uint32_t> wait(Process& p);
Error kill(Process& p);
}  // namespace child_backend

}  // namespace tonvari::platform
