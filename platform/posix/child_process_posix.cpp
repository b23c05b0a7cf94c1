// PipedChild's pipes and process over posix_spawn.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "platform/child_process.h"
#include "support/format.h"

extern char** environ;

namespace tonvari::platform::child_backend {

struct Process {
  pid_t pid = 0;
  int in = -1;   // writing end of the child's standard input
  int out = -1;  // reading end of its standard output
  // interrupt() writes a byte here; every wait polls the reading end too.
  int wakeRead = -1, wakeWrite = -1;
  std::atomic<bool> interrupted{false};
  bool reaped = false;
};

namespace {

Error errnoError(std::string_view op, int err) {
  return Error(format("%s: %s", op, std::generic_category().message(err)));
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

Result<uint32_t> reap(Process& p) {
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(p.pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return errnoError("wait for child", errno);
  p.reaped = true;
  if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
  return static_cast<uint32_t>(128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
}

Error cancelledError(std::string_view op) { return Error(format("%s: interrupted", op), ErrorKind::cancelled); }

// Waits until `fd` is ready for `events` or the process is interrupted.
// False: interrupted. Errors of poll other than EINTR count as ready, so that
// the next system call reports them.
bool waitReady(Process& p, int fd, short events, int timeoutMillis, bool* timedOut) {
  pollfd fds[2] = {{fd, events, 0}, {p.wakeRead, POLLIN, 0}};
  for (;;) {
    if (p.interrupted.load()) return false;
    const int r = ::poll(fds, 2, timeoutMillis);
    if (r < 0 && errno == EINTR) continue;
    if (fds[1].revents != 0 || p.interrupted.load()) return false;
    if (timedOut != nullptr) *timedOut = r == 0;
    return true;
  }
}

}  // namespace

void ProcessDeleter::operator()(Process* p) const {
  closePipes(*p);
  closeFd(p->wakeRead);
  closeFd(p->wakeWrite);
  if (!p->reaped) {
    ::kill(p->pid, SIGKILL);
    (void)reap(*p);
  }
  delete p;
}

Result<Process*> start(const ChildCommand& command) {
  // Every pipe is close-on-exec: a child that inherited the writing end of
  // its own input would never see that input end.
  int inPipe[2], outPipe[2], wakePipe[2];
  if (::pipe2(inPipe, O_CLOEXEC) != 0) return errnoError("pipe", errno);
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    const int err = errno;
    ::close(inPipe[0]);
    ::close(inPipe[1]);
    return errnoError("pipe", err);
  }
  if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    const int err = errno;
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1]}) ::close(fd);
    return errnoError("pipe", err);
  }

  std::vector<std::string> argvText;
  argvText.push_back(command.program);
  argvText.insert(argvText.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the copies; everything else above 2 is
  // closed, so that the child holds nothing but its three standard handles.
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!command.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, command.workDir.c_str());
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, command.program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  if (rc != 0) {
    for (int fd : {inPipe[1], outPipe[0], wakePipe[0], wakePipe[1]}) ::close(fd);
    return errnoError(format("start %s", command.program), rc);
  }
  // Our end of the child's input does not block, so that a write waits in
  // poll, where interrupt() reaches it.
  ::fcntl(inPipe[1], F_SETFL, ::fcntl(inPipe[1], F_GETFL) | O_NONBLOCK);
  auto* p = new Process;
  p->pid = pid;
  p->in = inPipe[1];
  p->out = outPipe[0];
  p->wakeRead = wakePipe[0];
  p->wakeWrite = wakePipe[1];
  return p;
}

uint32_t pid(const Process& p) { return static_cast<uint32_t>(p.pid); }

Error write(Process& p, std::string_view bytes) {
  if (p.in < 0) return Error("write to child: its input is closed");
  // A child that has closed its input raises SIGPIPE, which would end this
  // process: block it on this thread and take back one this write raised.
  sigset_t pipeSet, old, pending;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  Error err;
  while (!bytes.empty()) {
    if (p.interrupted.load()) {
      err = cancelledError("write to child");
      break;
    }
    const ssize_t n = ::write(p.in, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!waitReady(p, p.in, POLLOUT, -1, nullptr)) {
          err = cancelledError("write to child");
          break;
        }
        continue;
      }
      err = errnoError("write to child", errno);
      if (errno == EPIPE && !wasPending) {
        const timespec zero{0, 0};
        sigtimedwait(&pipeSet, nullptr, &zero);
      }
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return err;
}

Result<size_t> read(Process& p, char* buffer, size_t size, int64_t timeoutMillis) {
  if (p.out < 0) return Error("read from child: its output is closed", ErrorKind::endOfStream);
  for (;;) {
    const int timeout = timeoutMillis < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeoutMillis, 1 << 30));
    bool timedOut = false;
    if (!waitReady(p, p.out, POLLIN, timeout, &timedOut)) return cancelledError("read from child");
    if (timedOut) return Error("read from child: timed out", ErrorKind::timedOut);
    const ssize_t n = ::read(p.out, buffer, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errnoError("read from child", errno);
    }
    return static_cast<size_t>(n);
  }
}

void closePipes(Process& p) {
  closeFd(p.in);
  closeFd(p.out);
}

void interrupt(Process& p) {
  p.interrupted.store(true);
  const char byte = 1;
  (void)!::write(p.wakeWrite, &byte, 1);
}

Result<uint32_t> wait(Process& p) {
  if (p.reaped) return Error("wait for child: already waited for");
  return reap(p);
}

Error kill(Process& p) {
  if (p.reaped) return Error("kill child: it has ended");
  if (::kill(p.pid, SIGKILL) != 0) return errnoError("kill child", errno);
  return Error();
}

}  // namespace tonvari::platform::child_backend
