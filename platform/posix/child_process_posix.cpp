// PipedChild's pipes and process over posix_spawn.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace

void ProcessDeleter::operator()(Process* p) const {
  closePipes(*p);
  if (!p->reaped) {
    ::kill(p->pid, SIGKILL);
    (void)reap(*p);
  }
  delete p;
}

Result<Process*> start(const ChildCommand& command) {
  int inPipe[2], outPipe[2];
  if (::pipe2(inPipe, O_CLOEXEC) != 0) return errnoError("pipe", errno);
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    const int err = errno;
    ::close(inPipe[0]);
    ::close(inPipe[1]);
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
    ::close(inPipe[1]);
    ::close(outPipe[0]);
    return errnoError(format("start %s", command.program), rc);
  }
  auto* p = new Process;
  p->pid = pid;
  p->in = inPipe[1];
  p->out = outPipe[0];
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
    const ssize_t n = ::write(p.in, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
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
  pollfd fd{p.out, POLLIN, 0};
  for (;;) {
    const int timeout = timeoutMillis < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeoutMillis, 1 << 30));
    const int r = ::poll(&fd, 1, timeout);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errnoError("read from child", errno);
    }
    if (r == 0) return Error("read from child: timed out", ErrorKind::timedOut);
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
