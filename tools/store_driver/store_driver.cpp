// The store driver of the tests: runs store steps without a window, in one
// process, against the engine of the managed layout that TONVARI_SETTINGS_DIR
// names, and prints one line per step:
//
//   STEP text="..." error="..." kind=none|pending|rejected|warning|timeout|other
//        pending=true|false verified=true|false [status=... id=...]
//
// Options before the steps: --submit-ms N and --poll-ms N scale the time
// limits of a save and of a poll; --standalone runs as "--standalone" would.
// Steps:
//   begin                      start a session (the "ready" handshake)
//   save-file NAME FILE        a new save of FILE's bytes under store name NAME
//   save-files N PREFIX        a new save of N generated rule files
//   delete NAME                a new save that deletes store name NAME
//   save-shared | save-seat    the store save of the current configuration
//   save-group MODE V1,V2      ... as a group rule
//   poll                       asks again about the pending save
//   bind-write FILE TEXT       binds "write TEXT to FILE" to the pending save
//   request                    the store's files (names and sizes)
//   reload                     request and install
//   install-json FILE          installs the file objects of a JSON array
//   delete-rule PATH           the store side of deleting a rule file
//   clear-rule                 releases this seat's rule and applies
//   write-local FILE TEXT      replaces a local file (an edit made meanwhile)
//   close                      closes the session
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/loading.h"
#include "core/diagnostic_log.h"
#include "core/process.h"
#include "core/storage.h"
#include "platform/file.h"
#include "platform/system.h"
#include "store/engine_session.h"
#include "store/install.h"
#include "store/save_transaction.h"
#include "store/store_actions.h"
#include "store/store_state.h"
#include "support/format.h"
#include "support/json.h"
#include "support/paths.h"

using namespace tonvari;
using namespace tonvari::store;

namespace {

std::string kindOf(const Error& e) {
  if (!e) return "none";
  if (e.is(ErrorKind::storeServerSavedWarning)) return "warning";
  if (e.is(ErrorKind::storeRejected)) return "rejected";
  if (e.is(ErrorKind::storePending)) return "pending";
  if (e == editorReadTimeout()) return "timeout";
  return "other";
}

void print(const std::string& step, const std::string& text, const Error& e) {
  std::string line = format("%s text=%q error=%q kind=%s pending=%t verified=%t", step, text, e.text(), kindOf(e),
                            storeSavePending().load(), storeVerified().load());
  if (const Error p = e.find(ErrorKind::storePending))
    line += format(" status=%s id=%s", p.detail("status"), p.detail("requestId"));
  if (const Error p = e.find(ErrorKind::storeRejected))
    line += format(" status=%s id=%s", p.detail("status"), p.detail("requestId"));
  line += "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::string readOrDie(const std::string& path) {
  Result<std::string> r = platform::readWholeFile(path);
  if (!r.ok()) {
    std::fprintf(stderr, "store_driver: %s\n", r.error().text().c_str());
    std::exit(2);
  }
  return *r;
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t c = s.find(',', start);
    if (c == std::string::npos) c = s.size();
    if (c > start) out.push_back(s.substr(start, c - start));
    start = c + 1;
  }
  return out;
}

StoreSaveRequest draft(bool perSeat, const std::string& scope, std::vector<std::string> values) {
  StoreSaveRequest r;
  r.perSeat = perSeat;
  r.scope = scope;
  r.values = std::move(values);
  r.config = loadConfig();
  MachineOverrideLookup rule = loadMachineOverride();
  if (rule.found) r.currentRulePath = rule.path;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> processArgs = {argv[0]};
  size_t i = 0;
  for (; i < args.size(); i++) {
    if (args[i] == "--submit-ms" && i + 1 < args.size()) {
      timeLimits().submitMillis = std::atoll(args[++i].c_str());
    } else if (args[i] == "--poll-ms" && i + 1 < args.size()) {
      timeLimits().pollMillis = std::atoll(args[++i].c_str());
    } else if (args[i] == "--standalone") {
      processArgs.push_back("--standalone");
    } else {
      break;
    }
  }
  core::setProcessArguments(processArgs);
  const auto need = [&](size_t n) {
    if (i + n >= args.size()) {
      std::fprintf(stderr, "store_driver: %s needs %zu argument(s)\n", args[i].c_str(), n);
      std::exit(2);
    }
  };
  for (; i < args.size(); i++) {
    const std::string& step = args[i];
    if (step == "begin") {
      std::lock_guard<std::mutex> g(storeLock());
      Result<std::shared_ptr<EditorEngineSession>> s = beginEditorEngine();
      if (s.ok()) setEngineSession(*s);
      print(step, s.ok() ? format("pid=%d", (*s)->pid()) : "", s.error());
    } else if (step == "save-file") {
      need(2);
      const std::string name = args[++i];
      const std::string bytes = readOrDie(args[++i]);
      StoreResult r = submitStoreChanges({submissionFile(name, bytes)}, {});
      print(step, r.text, r.error);
    } else if (step == "save-files") {
      need(2);
      const int n = std::atoi(args[++i].c_str());
      const std::string prefix = args[++i];
      std::vector<EditorSettingFile> files;
      for (int k = 0; k < n; k++) {
        files.push_back(submissionFile(
            format("Tonvari/MachineOverrides/%s-%d.json", prefix, k),
            format("{\n  \"version\": 1,\n  \"enabled\": true,\n  \"profiles\": {},\n  \"n\": %d\n}", k)));
      }
      StoreResult r = submitStoreChanges(files, {});
      print(step, r.text, r.error);
    } else if (step == "delete") {
      need(1);
      StoreResult r = submitStoreChanges({}, {args[++i]});
      print(step, r.text, r.error);
    } else if (step == "save-shared" || step == "save-seat") {
      StoreResult r = saveEditorDraftToStore(draft(step == "save-seat", "current", {}));
      print(step, r.text, r.error);
    } else if (step == "save-group") {
      need(2);
      const std::string mode = args[++i];
      StoreResult r = saveEditorDraftToStore(draft(true, mode, split(args[++i])));
      print(step, r.text, r.error);
    } else if (step == "poll") {
      StoreResult r = pollPendingEditorSave();
      print(step, r.text, r.error);
    } else if (step == "bind-write") {
      need(2);
      const std::string path = args[++i], text = args[++i];
      std::lock_guard<std::mutex> g(storeLock());
      if (pendingSave()) {
        pendingSave()->commit = [path, text] { return atomicWriteAudioSetting(path, text); };
      }
      print(step, "", Error());
    } else if (step == "request") {
      StoreDownload d = requestStoreSettings();
      std::string names;
      for (const EditorSettingFile& f : d.files) names += (names.empty() ? "" : ",") + f.path;
      print(step, d.message + " files=" + names, d.error);
    } else if (step == "reload") {
      StoreResult r = reloadStoreSettings();
      print(step, r.text, r.error);
    } else if (step == "install-json") {
      need(1);
      Result<json::Value> v = json::parse(readOrDie(args[++i]));
      std::vector<EditorSettingFile> files;
      if (v.ok() && v->isArray()) {
        for (const json::Value& f : v->items()) {
          const auto text = [&](const char* k) {
            const json::Value* m = f.find(k);
            return m != nullptr && m->isString() ? m->stringValue() : std::string();
          };
          files.push_back({text("path"), text("contentBase64"), text("sha256")});
        }
      }
      print(step, "", installStoreSettings(files));
    } else if (step == "delete-rule") {
      need(1);
      const std::string path = args[++i];
      StoreResult r = deleteRuleInStore(path, [path]() -> Error {
        Error e = platform::removePath(path);
        return e && !e.is(ErrorKind::notExist) ? e : Error();
      });
      print(step, r.text, r.error);
    } else if (step == "clear-rule") {
      StoreResult r = clearCurrentRuleAndApply();
      print(step, r.text, r.error);
    } else if (step == "write-local") {
      need(2);
      const std::string path = args[++i], text = args[++i];
      print(step, "", atomicWriteAudioSetting(path, text));
    } else if (step == "close") {
      closeEngineSession();
      print(step, "", Error());
    } else {
      std::fprintf(stderr, "store_driver: unknown step %s\n", step.c_str());
      return 2;
    }
  }
  closeEngineSession();
  return 0;
}
