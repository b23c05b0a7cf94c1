/*
 * Runs the conversation with the engine's process. One worker thread does the blocking I/O:
 * exchange hands it a job under mu_ and waits for the result with or without a limit, and the
 * worker writes the line, reads and decodes one reply and marks the job done. A job whose waiter
 * gave up stays current, and the next exchange collects its reply. Closing interrupts the child,
 * joins the worker and only then closes the pipes, while a separate thread waits for the process
 * to exit.
 */
#include "store/engine_session.h"

#include <chrono>

#include "core/diagnostic_log.h"
#include "core/storage.h"
#include "platform/file.h"
#include "store/store_state.h"
#include "support/format.h"
#include "support/paths.h"

namespace tonvari::store {

namespace {
constexpr const char* kNoAnswer =
    "매장 관리 프로그램이 응답하지 않습니다. 매장 관리 프로그램을 최신 버전으로 업데이트하세요: %w";
}

// One exchange: the line to write (if any), then one reply.
struct EditorEngineSession::Job {
  std::optional<std::string> line;
  bool done = false;
  Error writeError;
  Result<EditorEngineReply> reply = Error("no reply");
  std::condition_variable finished;
};

platform::ChildCommand editorEngineCommand(const std::string& launcherPath) {
  return platform::ChildCommand{launcherPath, {"--editor-session", "--utility", "Tonvari"}, dirName(launcherPath)};
}

const Error& editorReadTimeout() {
  static const Error* e = new Error("서버 응답 대기 시간 초과", ErrorKind::timedOut);
  return *e;
}

Result<EditorEngineReply> readEditorReply(platform::PipedChild& child) {
  Result<std::string> line = child.readLine(-1, kMaxReplyBytes);
  if (!line.ok()) {
    const Error& e = line.error();
    if (e.is(ErrorKind::tooLarge)) return Error("매장 관리 프로그램의 응답이 너무 큽니다", e, ErrorKind::tooLarge);
    return errorf(kNoAnswer, e);
  }
  std::string text = std::move(line).value();
  return decodeEditorReply(text);
}

// child_ is declared before pid_, so it already holds the child when its pid is read; the
// parameter has been moved from by then. The copy outlives close(), which gives the child away.
EditorEngineSession::EditorEngineSession(platform::PipedChild child) : child_(std::move(child)), pid_(child_.pid()) {}

EditorEngineSession::~EditorEngineSession() { close(); }

Result<std::shared_ptr<EditorEngineSession>> EditorEngineSession::start(const platform::ChildCommand& command) {
  Result<platform::PipedChild> child = platform::PipedChild::start(command);
  if (!child.ok()) return child.error();
  std::shared_ptr<EditorEngineSession> s(new EditorEngineSession(std::move(child).value()));
  try {
    // The worker holds a plain pointer: a shared_ptr would keep the session alive and its
    // destructor would not run. The destructor's close() joins the worker before the members go.
    s->worker_ = std::thread([raw = s.get()] { raw->run(); });
  } catch (const std::system_error& e) {
    s->closed_ = true;
    s->child_.closePipes();
    return Error(format("start worker: %s", e.what()));
  }
  return s;
}

uint32_t EditorEngineSession::pid() const { return pid_; }

void EditorEngineSession::run() {
  for (;;) {
    std::shared_ptr<Job> j;
    {
      std::unique_lock<std::mutex> l(mu_);
      wake_.wait(l, [&] { return queued_ != nullptr || stopping_; });
      // A job queued before the stop is still carried out, so that its caller is woken with a
      // result.
      if (stopping_ && queued_ == nullptr) return;
      j = std::move(queued_);
    }
    // The I/O runs without mu_, or interrupt() and close() could not get in while the engine is
    // silent.
    Error writeError;
    Result<EditorEngineReply> reply = Error("no reply");
    if (j->line) writeError = child_.writeLine(*j->line);
    j->line.reset();
    if (!writeError) reply = readEditorReply(child_);
    {
      std::lock_guard<std::mutex> l(mu_);
      j->writeError = writeError;
      j->reply = std::move(reply);
      j->done = true;
    }
    j->finished.notify_all();
  }
}

EditorEngineSession::ExchangeResult EditorEngineSession::exchange(std::optional<std::string> line,
                                                                  int64_t limitMillis) {
  ExchangeResult out;
  std::unique_lock<std::mutex> l(mu_);
  if (closed_) {
    out.reply = errorf(kNoAnswer, Error("the session is closed"));
    return out;
  }
  // While an earlier reply is due, `line` is dropped and sent stays false. If a save ran out of
  // time, a reload asked for next would receive the save's reply, so a caller that needs its own
  // answer has to look at readInProgress() first.
  if (current_ == nullptr) {
    current_ = std::make_shared<Job>();
    current_->line = std::move(line);
    out.sent = current_->line.has_value();
    queued_ = current_;
    wake_.notify_all();
  }
  std::shared_ptr<Job> j = current_;
  const auto ready = [&] { return j->done; };
  if (limitMillis < 0) {
    j->finished.wait(l, ready);
  } else if (!j->finished.wait_for(l, std::chrono::milliseconds(limitMillis), ready)) {
    out.reply = editorReadTimeout();
    return out;
  }
  current_ = nullptr;
  out.writeError = j->writeError;
  out.reply = std::move(j->reply);
  return out;
}

bool EditorEngineSession::readInProgress() const {
  std::lock_guard<std::mutex> l(mu_);
  // Also true while another thread is still waiting in exchange, as current_ is cleared when a
  // reply is taken.
  return current_ != nullptr;
}

void EditorEngineSession::interrupt() {
  std::lock_guard<std::mutex> l(mu_);
  if (!closed_) child_.interrupt();  // close() moves the child away once closed
}

void EditorEngineSession::close() {
  {
    std::lock_guard<std::mutex> l(mu_);
    if (closed_) return;
    closed_ = true;
    stopping_ = true;
  }
  wake_.notify_all();
  // Has to come before the join, since the worker may be blocked in a read without a limit.
  child_.interrupt();
  if (worker_.joinable()) worker_.join();
  // No thread uses the pipes now. The engine ends at the end of its input;
  // a waiter releases it then, whenever that is.
  child_.closePipes();
  try {
    std::thread([child = std::move(child_)]() mutable { (void)child.wait(); }).detach();
  } catch (const std::system_error&) {
    // The owner going out of scope ends and reaps the child instead.
  }
}

Result<std::shared_ptr<EditorEngineSession>> beginEditorEngine() {
  storeVerified().store(false);
  const core::ManagedRoot root = core::managedVarnoRoot();
  if (!root.found) return Error("매장 관리 프로그램과 함께 설치되지 않아 매장 서버 기능을 사용할 수 없습니다");
  const std::string launcher = joinPath(root.root, "VarnoLauncher.exe");
  Result<platform::FileStatus> st = platform::fileStatus(launcher);
  if (!st.ok() || !st->exists || st->folder) {
    const Error cause = !st.ok() ? st.error() : Error(format("%s: 파일이 없습니다", launcher), ErrorKind::notExist);
    return errorf(
        "매장 관리 프로그램(VarnoLauncher.exe)이 없습니다. 매장 관리 프로그램을 최신 버전으로 업데이트하세요: %w",
        cause);
  }
  Result<std::shared_ptr<EditorEngineSession>> started = EditorEngineSession::start(editorEngineCommand(launcher));
  if (!started.ok()) return started.error();
  std::shared_ptr<EditorEngineSession> session = std::move(started).value();
  core::appendDiagnosticLog("settings.auth login_started pid=%d launcher=%q", session->pid(), launcher);
  // Set before the read, which has no time limit, so that a login can be broken off from
  // elsewhere.
  setAbortTarget(session);
  Result<EditorEngineReply> first = session->read();
  if (first.ok() && first->status == "ready") {
    core::appendDiagnosticLog("settings.auth ready");
    return session;
  }
  setAbortTarget(nullptr);
  core::appendDiagnosticLog("settings.auth failed status=%q error=%q", first.ok() ? first->status : "",
                            first.ok() ? "" : first.error().text());
  session->close();
  if (!first.ok()) return first.error();
  // A well-formed reply with another status ends here, and its message becomes the error.
  return Error(first->message);
}

}  // namespace tonvari::store
