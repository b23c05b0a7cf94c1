#pragma once
// A session with the store's management engine: the launcher of the managed
// root started as a child in its editor-session mode, spoken to in JSON lines.
//
// Every write and read of a session goes through the session's one I/O
// worker, so that a time limit covers a write that blocks (an engine that
// does not read) as well as a read, and no handle is ever closed while a
// thread is blocked on it. An exchange that runs out of time stays in
// progress: the next exchange on the session sends nothing and waits for the
// same reply, so replies are never lost or taken out of order.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/child_process.h"
#include "store/engine_protocol.h"
#include "support/error.h"

namespace tonvari::store {

inline constexpr size_t kMaxReplyBytes = 67108864;  // 64 MiB, the newline included

// The command that starts the engine: the launcher with "--editor-session",
// "--utility", "Tonvari", in the launcher's folder.
platform::ChildCommand editorEngineCommand(const std::string& launcherPath);

// The error of an exchange that ran out of time. Callers tell it apart by
// identity (==): after it the session is kept and its read stays pending.
const Error& editorReadTimeout();

class EditorEngineSession {
 public:
  ~EditorEngineSession();
  EditorEngineSession(const EditorEngineSession&) = delete;
  EditorEngineSession& operator=(const EditorEngineSession&) = delete;

  // Starts the child and its I/O worker (no handshake: see beginEditorEngine).
  static Result<std::shared_ptr<EditorEngineSession>> start(const platform::ChildCommand& command);

  uint32_t pid() const;

  struct ExchangeResult {
    bool sent = false;  // this call's line was handed to the engine
    Error writeError;   // the line could not be written (nothing was read)
    Result<EditorEngineReply> reply = Error("no reply");
  };
  // Writes `line` (unless a reply is still due from an earlier exchange that
  // ran out of time: then nothing is written) and reads one reply, waiting at
  // most `limitMillis` (negative: no limit). A time-out leaves the exchange in
  // progress and returns editorReadTimeout() as the reply's error.
  ExchangeResult exchange(std::optional<std::string> line, int64_t limitMillis);
  // One reply, as exchange without a line.
  Result<EditorEngineReply> read() { return exchange(std::nullopt, -1).reply; }
  Result<EditorEngineReply> boundedReadFor(int64_t limitMillis) { return exchange(std::nullopt, limitMillis).reply; }

  // Whether a reply is still due from an exchange that ran out of time.
  bool readInProgress() const;

  // Ends a wait of another thread (a login, a reload) at once: the exchange
  // fails with an error of kind cancelled. Safe from any thread.
  void interrupt();

  // Ends the session: the worker's exchange is interrupted and the worker
  // joined, the pipes are closed (the engine sees the end of its input), and a
  // thread waits for the engine to exit. The engine is not killed.
  void close();

 private:
  struct Job;
  explicit EditorEngineSession(platform::PipedChild child);
  void run();
  Result<EditorEngineReply> readReply();

  platform::PipedChild child_;
  uint32_t pid_ = 0;
  std::thread worker_;
  mutable std::mutex mu_;
  std::condition_variable wake_;  // the worker: a job or the end
  std::shared_ptr<Job> queued_;   // the job for the worker, not yet taken
  std::shared_ptr<Job> current_;  // the exchange whose reply is due
  bool stopping_ = false;
  bool closed_ = false;
};

// Reads and decodes one reply line from `child`: the 64 MiB ceiling, the
// no-answer text for an output that ends first (a last line without newline
// included), the decoder's error as it is.
Result<EditorEngineReply> readEditorReply(platform::PipedChild& child);

// Starts a session and waits, without a time limit, for its "ready" line
// (the operator may have to log in first). Writes the "settings.auth" lines.
// Not the managed layout or "--standalone": the refusal text; the launcher
// gone: the update text. Clears storeVerified first.
Result<std::shared_ptr<EditorEngineSession>> beginEditorEngine();

}  // namespace tonvari::store
