// A stand-in for the store's management engine, for tests and demonstrations.
// It honours the engine's command line ("--editor-session --utility Tonvari"),
// its line protocol and its reply statuses, and keeps everything in its
// working folder:
//
//   standin-store/            the store's files, by store name
//   standin-outcomes.json     request id -> the reply of that save, so that
//                             "apply-status" repeats it, also after a restart
//   standin-later/<id>.json   saves to commit at a later "apply-status"
//   standin-script.jsonl      behaviours, one JSON object a line, each used
//                             for one reply and then removed from the file
//   standin.log               every line received and what it did
//
// It is never installed as VarnoLauncher.exe outside test and demo folders.
//
// Without a script it answers "ready" at the start, "loaded" with its files
// to a reload, and to a save: "failed" + "not-accepted" when the request is
// not valid (a line that is not the canonical compact form, Base64 or digest
// that do not match, an unsafe store name), "nochange" when every file holds
// those bytes already and nothing named for deletion exists, otherwise
// "saved" with one successful server after committing (temporary file and
// rename). An unknown id asked with "apply-status" gets "unknown".
//
// Members of a script line (all optional):
//   "for"         "start", "apply", "apply-status", "reload" or "any" (the
//                 default: any reply but the first "ready")
//   "status", "message", "acceptance"   replace those of the reply
//   "servers"     "ok" (one successful server), "two-ok", "one-failed" (two,
//                 the second failed) or "none"
//   "requestId"   "echo" (default), "wrong", "missing" or "upper" (the
//                 request's id in upper case)
//   "delayMs"     waits this long before replying (a login, a slow server)
//   "commit"      "now" (default), "later" (at the next "apply-status" of the
//                 id) or "never"
//   "raw"         this text is the reply line; "rawHex" the same as hex bytes
//   "lineBytes"   a valid reply line of exactly this many bytes, newline included
//   "messageBytes" the reply as usual with a message of this many "x"
//   "noNewline"   true: the reply without its newline, then it exits
//   "silent"      true: no reply at all (then "then")
//   "extra"       this many unrequested lines after the reply
//   "then"        "continue" (default), "close-output", "exit", "crash", "hang"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "platform/win32/win32.h"
#include <shellapi.h>
#else
#include <unistd.h>
#include <csignal>
#endif

#include "platform/file.h"
#include "platform/system.h"
#include "store/engine_protocol.h"
#include "store/store_names.h"
#include "support/base64.h"
#include "support/json.h"
#include "support/paths.h"
#include "support/utf.h"

namespace {

using namespace tonvari;

std::string g_dir;
bool g_outputOpen = true;

std::string inDir(const std::string& name) { return joinPath(g_dir, name); }

void logLine(const std::string& text) { (void)platform::appendFileOnce(inDir("standin.log"), text + "\n"); }

void writeOut(std::string_view bytes) {
  if (!g_outputOpen) return;
#ifdef _WIN32
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20)), &n, nullptr)) return;
    bytes.remove_prefix(n);
  }
#else
  while (!bytes.empty()) {
    const ssize_t n = ::write(1, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
#endif
}

void closeOutput() {
  if (!g_outputOpen) return;
  g_outputOpen = false;
#ifdef _WIN32
  CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
#else
  ::close(1);
#endif
}

[[noreturn]] void crash() {
  logLine("crash");
#ifdef _WIN32
  TerminateProcess(GetCurrentProcess(), 0xC0000005);
#else
  ::kill(::getpid(), SIGKILL);
#endif
  std::_Exit(134);
}

[[noreturn]] void hang() {
  logLine("hang");
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

std::string readText(const std::string& path) {
  Result<std::string> r = platform::readWholeFile(path);
  return r.ok() ? *r : std::string();
}

Error writeAtomically(const std::string& path, std::string_view bytes) {
  platform::ReplaceOptions o;
  o.createFolder = true;
  o.removeTargetAndRetry = true;
  return platform::replaceFile(path, ".standin-*.tmp", bytes, o);
}

// ---- the script ---------------------------------------------------------------

// The first behaviour for a reply of `kind`, removed from the script.
json::Value takeBehaviour(const std::string& kind) {
  const std::string path = inDir("standin-script.jsonl");
  const std::string text = readText(path);
  if (text.empty()) return json::Value::object();
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!trimSpace(line).empty()) lines.push_back(line);
    start = nl + 1;
  }
  for (size_t i = 0; i < lines.size(); i++) {
    Result<json::Value> v = json::parse(lines[i]);
    if (!v.ok() || !v->isObject()) {
      logLine("script: bad line " + lines[i]);
      continue;
    }
    const json::Value* f = v->find("for");
    const std::string target = f != nullptr && f->isString() ? f->stringValue() : "any";
    if (target == kind || (target == "any" && kind != "start")) {
      std::string rest;
      for (size_t j = 0; j < lines.size(); j++) {
        if (j != i) rest += lines[j] + "\n";
      }
      (void)writeAtomically(path, rest);
      logLine("script: " + lines[i]);
      return std::move(v).value();
    }
  }
  return json::Value::object();
}

std::string member(const json::Value& b, std::string_view key) {
  const json::Value* v = b.find(key);
  return v != nullptr && v->isString() ? v->stringValue() : std::string();
}
int64_t number(const json::Value& b, std::string_view key) {
  const json::Value* v = b.find(key);
  return v != nullptr && v->isNumber() ? v->asInt64().valueOr(0) : 0;
}
bool flag(const json::Value& b, std::string_view key) {
  const json::Value* v = b.find(key);
  return v != nullptr && v->isBool() && v->boolValue();
}

json::Value server(const std::string& name, bool ok) {
  json::Value s = json::Value::object();
  s.set("server", name);
  s.set("success", ok);
  s.set("connectedAddress", ok ? "10.0.0.1:7000" : "");
  s.set("message", ok ? "저장 완료" : "연결 실패");
  return s;
}

json::Value servers(const std::string& which) {
  json::Value list = json::Value::array();
  if (which == "none") return list;
  list.push(server("대표 서버", true));
  if (which == "two-ok") list.push(server("보조 서버", true));
  if (which == "one-failed") list.push(server("보조 서버", false));
  return list;
}

std::string unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Sends `reply` shaped by `b`, then does what `b` says comes next.
void send(json::Value reply, const json::Value& b, const std::string& requestId) {
  if (const int64_t delay = number(b, "delayMs"); delay > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  for (const char* key : {"status", "message", "acceptance"}) {
    if (b.find(key) != nullptr) reply.set(key, member(b, key));
  }
  if (b.find("servers") != nullptr) reply.set("servers", servers(member(b, "servers")));
  if (const int64_t n = number(b, "messageBytes"); n > 0)
    reply.set("message", std::string(static_cast<size_t>(n), 'x'));
  const std::string idMode = member(b, "requestId");
  if (idMode == "wrong") reply.set("requestId", "0123456789abcdef0123456789abcdef");
  if (idMode == "missing") reply.erase("requestId");
  if (idMode == "upper") {
    std::string upper = requestId;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    reply.set("requestId", upper);
  }
  if (idMode.empty() || idMode == "echo") {
    if (!requestId.empty()) reply.set("requestId", requestId);
  }
  std::string line;
  if (flag(b, "silent")) {
    logLine("silent");
  } else if (b.find("raw") != nullptr) {
    line = member(b, "raw");
  } else if (b.find("rawHex") != nullptr) {
    line = unhex(member(b, "rawHex"));
  } else if (const int64_t n = number(b, "lineBytes"); n > 0) {
    const std::string head = "{\"files\":[],\"message\":\"";
    const std::string tail = "\",\"status\":\"" +
                             (member(b, "status").empty() ? std::string("loaded") : member(b, "status")) + "\"}";
    const int64_t fill = n - 1 - static_cast<int64_t>(head.size() + tail.size());
    line = head + std::string(static_cast<size_t>(fill > 0 ? fill : 0), 'x') + tail;
  } else {
    line = json::writeCompact(reply);
  }
  if (!flag(b, "noNewline") && !flag(b, "silent")) line.push_back('\n');
  writeOut(line);
  logLine("send " + std::to_string(line.size()) + " bytes" +
          (line.size() < 400 ? ": " + line.substr(0, line.find_last_not_of('\n') + 1) : std::string()));
  if (flag(b, "noNewline")) {
    // The output ends with the process (also where a closed handle would
    // leave a copy of it open).
    logLine("exit without newline");
    std::exit(0);
  }
  for (int64_t i = 0; i < number(b, "extra"); i++) writeOut("{\"requestId\":\"extra\",\"status\":\"saved\"}\n");
  const std::string then = member(b, "then");
  if (then == "close-output") {
    logLine("close output");
    closeOutput();
  } else if (then == "exit") {
    logLine("exit");
    std::exit(0);
  } else if (then == "crash") {
    crash();
  } else if (then == "hang") {
    hang();
  }
}

// ---- the store ----------------------------------------------------------------

std::string storePath(const std::string& name) { return joinPath(inDir("standin-store"), name); }

json::Value outcomes() {
  Result<json::Value> v = json::parse(readText(inDir("standin-outcomes.json")));
  return v.ok() && v->isObject() ? std::move(v).value() : json::Value::object();
}

void rememberOutcome(const std::string& id, const json::Value& reply) {
  json::Value all = outcomes();
  all.set(id, reply);
  (void)writeAtomically(inDir("standin-outcomes.json"), json::writeCompact(all));
}

struct Change {
  std::vector<std::pair<std::string, std::string>> files;  // store name (as checked), bytes
  std::vector<std::string> deleted;
};

// The checks of a save request; an empty text: valid.
std::string checkRequest(const std::string& line, const json::Value& req, Change& out) {
  if (json::writeCompact(req) != line) return "요청 형식 오류: 정규 JSON 줄이 아닙니다";
  const json::Value* files = req.find("files");
  if (files == nullptr || !files->isArray()) return "요청 형식 오류: files";
  for (const json::Value& f : files->items()) {
    const std::string path = member(f, "path");
    Result<store::StoreName> name = store::checkStoreName(path);
    if (!name.ok()) return name.error().text();
    std::optional<std::string> bytes = base64Decode(member(f, "contentBase64"));
    if (!bytes) return "Base64 오류: " + path;
    if (!equalFold(store::hexUpper(platform::sha256(*bytes)), member(f, "sha256"))) return "해시 불일치: " + path;
    out.files.emplace_back(store::normalizedStoreName(path), std::move(*bytes));
  }
  const json::Value* del = req.find("deletedPaths");
  if (del != nullptr && del->isArray()) {
    for (const json::Value& d : del->items()) {
      if (!d.isString()) return "요청 형식 오류: deletedPaths";
      Result<store::StoreName> name = store::checkStoreName(d.stringValue());
      if (!name.ok() || name->shared) return "삭제할 수 없는 파일: " + d.stringValue();
      out.deleted.push_back(store::normalizedStoreName(d.stringValue()));
    }
  } else if (del != nullptr && !del->isNull()) {
    return "요청 형식 오류: deletedPaths";
  }
  return "";
}

bool unchanged(const Change& c) {
  for (const auto& [name, bytes] : c.files) {
    Result<std::string> now = platform::readWholeFile(storePath(name));
    if (!now.ok() || *now != bytes) return false;
  }
  for (const std::string& name : c.deleted) {
    if (platform::fileStatus(storePath(name)).valueOr({}).exists) return false;
  }
  return true;
}

void commit(const Change& c) {
  for (const auto& [name, bytes] : c.files) {
    if (Error e = writeAtomically(storePath(name), bytes)) logLine("commit failed: " + e.text());
  }
  for (const std::string& name : c.deleted) (void)platform::removePath(storePath(name));
  logLine("committed " + std::to_string(c.files.size()) + " file(s), " + std::to_string(c.deleted.size()) +
          " deletion(s)");
}

json::Value changeToJson(const Change& c) {
  json::Value v = json::Value::object();
  json::Value files = json::Value::array();
  for (const auto& [name, bytes] : c.files) {
    json::Value f = json::Value::object();
    f.set("path", name);
    f.set("contentBase64", base64Encode(bytes));
    files.push(std::move(f));
  }
  json::Value del = json::Value::array();
  for (const std::string& d : c.deleted) del.push(d);
  v.set("files", std::move(files));
  v.set("deleted", std::move(del));
  return v;
}

Change changeFromJson(const json::Value& v) {
  Change c;
  if (const json::Value* files = v.find("files")) {
    for (const json::Value& f : files->items()) {
      c.files.emplace_back(member(f, "path"), base64Decode(member(f, "contentBase64")).value_or(""));
    }
  }
  if (const json::Value* del = v.find("deleted")) {
    for (const json::Value& d : del->items()) c.deleted.push_back(d.stringValue());
  }
  return c;
}

json::Value savedReply(const std::string& status) {
  json::Value r = json::Value::object();
  r.set("status", status);
  r.set("message", status == "nochange" ? "변경 없음" : "대표 서버 저장 완료");
  r.set("servers", status == "nochange" ? json::Value::array() : servers("ok"));
  return r;
}

void handleApply(const std::string& line, const json::Value& req) {
  const json::Value b = takeBehaviour("apply");
  const std::string id = member(req, "requestId");
  Change c;
  const std::string problem = checkRequest(line, req, c);
  if (!problem.empty()) {
    json::Value r = json::Value::object();
    r.set("status", "failed");
    r.set("acceptance", "not-accepted");
    r.set("message", problem);
    logLine("refused: " + problem);
    if (!id.empty()) rememberOutcome(id, r);
    send(std::move(r), b, id);
    return;
  }
  const std::string mode = member(b, "commit");
  json::Value r;
  if (unchanged(c)) {
    r = savedReply("nochange");
  } else if (mode == "later") {
    (void)writeAtomically(joinPath(inDir("standin-later"), id + ".json"), json::writeCompact(changeToJson(c)));
    r = json::Value::object();
    r.set("status", "pending");
    r.set("message", "대표 서버 처리 중");
    logLine("commit later " + id);
  } else {
    if (mode != "never") commit(c);
    r = savedReply("saved");
  }
  // What the script changes is what this request's outcome is from now on.
  json::Value outcome = r;
  for (const char* key : {"status", "message", "acceptance"}) {
    if (b.find(key) != nullptr) outcome.set(key, member(b, key));
  }
  if (b.find("servers") != nullptr) outcome.set("servers", servers(member(b, "servers")));
  if (!id.empty() && mode != "later") rememberOutcome(id, outcome);
  send(std::move(r), b, id);
}

void handleStatus(const json::Value& req) {
  const json::Value b = takeBehaviour("apply-status");
  const std::string id = member(req, "requestId");
  const std::string laterPath = joinPath(inDir("standin-later"), id + ".json");
  json::Value r;
  const json::Value known = outcomes();
  if (Result<std::string> later = platform::readWholeFile(laterPath); later.ok() && member(b, "commit") != "later") {
    Result<json::Value> v = json::parse(*later);
    if (v.ok()) commit(changeFromJson(*v));
    (void)platform::removePath(laterPath);
    r = savedReply("saved");
    rememberOutcome(id, r);
  } else if (const json::Value* outcome = known.find(id); outcome != nullptr) {
    r = *outcome;
  } else if (later.ok()) {
    r = json::Value::object();
    r.set("status", "pending");
    r.set("message", "대표 서버 처리 중");
  } else {
    r = json::Value::object();
    r.set("status", "unknown");
    r.set("message", "이전 요청 결과 없음");
  }
  send(std::move(r), b, id);
}

void collectFiles(const std::string& dir, const std::string& prefix, json::Value& out) {
  std::error_code ec;
  std::vector<std::filesystem::path> entries;
  for (const auto& e : std::filesystem::directory_iterator(pathFromUtf8(dir), ec)) entries.push_back(e.path());
  std::sort(entries.begin(), entries.end());
  for (const std::filesystem::path& p : entries) {
    const std::string n = pathToUtf8(p.filename());
    const std::string full = pathToUtf8(p);
    if (std::filesystem::is_directory(p, ec)) {
      collectFiles(full, prefix + n + "/", out);
      continue;
    }
    if (n.find(".standin-") == 0) continue;
    const std::string bytes = readText(full);
    store::EditorSettingFile f = store::submissionFile(prefix + n, bytes);
    json::Value v = json::Value::object();
    v.set("path", f.path);
    v.set("contentBase64", f.contentBase64);
    v.set("sha256", f.sha256);
    out.push(std::move(v));
  }
}

void handleReload() {
  const json::Value b = takeBehaviour("reload");
  json::Value files = json::Value::array();
  collectFiles(inDir("standin-store"), "", files);
  json::Value r = json::Value::object();
  r.set("status", "loaded");
  r.set("message", "대표 서버 설정을 불러왔습니다");
  r.set("files", std::move(files));
  send(std::move(r), b, "");
}

void handleLine(const std::string& line) {
  logLine("recv " + line);
  Result<json::Value> req = json::parse(line);
  const std::string action = req.ok() && req->isObject() ? member(*req, "action") : "";
  if (action == "apply") return handleApply(line, *req);
  if (action == "apply-status") return handleStatus(*req);
  if (action == "reload") return handleReload();
  json::Value r = json::Value::object();
  r.set("status", "failed");
  r.set("acceptance", "not-accepted");
  r.set("message", "알 수 없는 요청");
  send(std::move(r), takeBehaviour("any"), "");
}

std::vector<std::string> arguments(int argc, char** argv) {
  std::vector<std::string> out;
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  for (int i = 1; wide != nullptr && i < n; i++) {
    std::u16string w(reinterpret_cast<const char16_t*>(wide[i]));
    out.push_back(utf16ToUtf8(w));
  }
  if (wide != nullptr) LocalFree(wide);
#else
  for (int i = 1; i < argc; i++) out.emplace_back(argv[i]);
#endif
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Result<std::string> cwd = platform::currentDir();
  g_dir = cwd.valueOr(".");
  const std::vector<std::string> args = arguments(argc, argv);
  std::string joined;
  for (const std::string& a : args) joined += (joined.empty() ? "" : " ") + a;
  logLine("start pid=" + std::to_string(platform::processId()) + " args=" + joined);
  if (args != std::vector<std::string>{"--editor-session", "--utility", "Tonvari"}) {
    logLine("bad command line");
    return 2;
  }
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  {
    json::Value ready = json::Value::object();
    ready.set("status", "ready");
    ready.set("message", "로그인 완료");
    send(std::move(ready), takeBehaviour("start"), "");
  }
  std::string pending;
  char chunk[65536];
  for (;;) {
#ifdef _WIN32
    DWORD n = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), chunk, sizeof chunk, &n, nullptr) || n == 0) break;
#else
    const ssize_t n = ::read(0, chunk, sizeof chunk);
    if (n <= 0) break;
#endif
    pending.append(chunk, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      handleLine(pending.substr(start, nl - start));
    }
    pending.erase(0, start);
  }
  logLine("end of input");
  return 0;
}
