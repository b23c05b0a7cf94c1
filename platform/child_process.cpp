// The line layer of PipedChild over the byte pipes of each backend.
#include "platform/child_process.h"

#include <chrono>

#include "support/format.h"
#include "support/paths.h"

namespace tonvari::platform {

Result<PipedChild> PipedChild::start(const ChildCommand& command) {
  // A relative name would be looked up in the current folder.
  if (!pathFromUtf8(command.program).is_absolute()) {
    return Error(format("start %s: not an absolute path", command.program));
  }
  Result<child_backend::Process*> p = child_backend::start(command);
  if (!p.ok()) return p.error();
  PipedChild child;
  // From here the PipedChild owns the process object that the backend handed over as a raw
  // pointer.
  child.process_.reset(*p);
  return child;
}

uint32_t PipedChild::pid() const { return process_ ? child_backend::pid(*process_) : 0; }

Error PipedChild::writeLine(std::string_view line) {
  if (!process_) return Error("write to child: no child");
  // Line and newline go to the backend in a single write call.
  std::string bytes;
  bytes.reserve(line.size() + 1);
  bytes.append(line);
  bytes.push_back('\n');
  return child_backend::write(*process_, bytes);
}

Result<std::string> PipedChild::readLine(int64_t timeoutMillis, size_t maxBytes) {
  if (!process_) return Error("read from child: no child", ErrorKind::endOfStream);
  using Clock = std::chrono::steady_clock;
  // One deadline covers the whole call, so a child that sends pieces without a newline cannot
  // extend the wait.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMillis < 0 ? 0 : timeoutMillis);
  size_t scanned = 0;
  for (;;) {
    const size_t nl = buffered_.find('\n', scanned);
    if (nl != std::string::npos) {
      // The newline counts towards the limit: with maxBytes 10, nine characters pass and ten are
      // refused. Only the refused line is dropped; lines buffered behind it remain.
      if (nl + 1 > maxBytes) {
        buffered_.erase(0, nl + 1);
        return Error(format("read from child: a line of %d bytes, more than the limit of %d", nl + 1, maxBytes),
                     ErrorKind::tooLarge);
      }
      std::string line;
      if (nl + 1 == buffered_.size()) {
        // The usual case, and the one a long line makes costly: the buffer
        // becomes the line, without a copy.
        line = std::move(buffered_);
        line.resize(nl);
        buffered_ = std::string();
      } else {
        line = buffered_.substr(0, nl);
        buffered_.erase(0, nl + 1);
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    // The next search starts at the new bytes, so a long line is not scanned again with each
    // chunk.
    scanned = buffered_.size();
    // With 10 bytes buffered, no newline and a limit of 10, the line would need at least 11.
    if (buffered_.size() >= maxBytes) {
      buffered_.clear();
      return Error(format("read from child: a line longer than the limit of %d bytes", maxBytes), ErrorKind::tooLarge);
    }
    // Tested after the search, so complete lines still buffered are returned before the end is
    // reported.
    if (ended_) return Error("read from child: the output ended", ErrorKind::endOfStream);

    int64_t wait = -1;
    if (timeoutMillis >= 0) {
      wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // Kept at 0 once the deadline has passed, because -1 is what a call without a time limit
      // passes.
      if (wait < 0) wait = 0;
    }
    char chunk[65536];
    Result<size_t> n = child_backend::read(*process_, chunk, sizeof chunk, wait);
    if (!n.ok()) {
      if (n.error().is(ErrorKind::timedOut)) {
        // Bytes of an unfinished line stay in buffered_, and the next call continues with them.
        return Error(format("read from child: no line within %d ms", timeoutMillis), ErrorKind::timedOut);
      }
      return n.error();
    }
    if (*n == 0) {
      // A read of zero bytes marks the end of the output; the next pass reports it.
      ended_ = true;
      continue;
    }
    buffered_.append(chunk, *n);
  }
}

void PipedChild::interrupt() {
  if (process_) child_backend::interrupt(*process_);
}

void PipedChild::closePipes() {
  if (process_) child_backend::closePipes(*process_);
}

Result<uint32_t> PipedChild::wait() {
  if (!process_) return Error("wait for child: no child");
  return child_backend::wait(*process_);
}

Error PipedChild::kill() {
  if (!process_) return Error("kill child: no child");
  return child_backend::kill(*process_);
}

}  // namespace tonvari::platform
