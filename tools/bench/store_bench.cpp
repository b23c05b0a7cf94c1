// The store engine's costs, side by side with their floors:
//   - a 64 MiB reply line (one file of 48 MiB in Base64) read from a child's
//     pipe and decoded, against the general JSON reader on the same line;
//     peak_MiB is the process's peak resident memory during one iteration
//     (reset before it), line_MiB the line's size;
//   - saving 1,000 rule files (Base64, SHA-256, the request line and the
//     change fingerprint) against hashing and encoding the same bytes alone;
//   - a session start (child, worker, "ready" line, close) against starting
//     the same child bare;
//   - how far past its limit an exchange with a silent engine returns.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/child_process.h"
#include "platform/system.h"
#include "store/engine_protocol.h"
#include "store/engine_session.h"
#include "support/base64.h"
#include "support/json.h"

namespace {

using namespace tonvari;
using namespace tonvari::store;

const std::string& replyFile() {
  static const std::string path = [] {
    std::string p = "/tmp/tonvari-store-bench-" + std::to_string(getpid()) + ".jsonl";
    const std::string head = R"({"files":[{"contentBase64":")";
    const std::string tail =
        R"(","path":"Tonvari/Tonvari.config.json","sha256":"00"}],"message":"ok","status":"loaded"})";
    const size_t fill = kMaxReplyBytes - 1 - head.size() - tail.size();
    std::string line = head + std::string(fill, 'A') + tail + "\n";
    std::ofstream(p, std::ios::binary) << line;
    return p;
  }();
  return path;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peakMiB() {
  std::ifstream in("/proc/self/status");
  std::string key;
  while (in >> key) {
    if (key == "VmHWM:") {
      double kb = 0;
      in >> kb;
      return kb / 1024.0;
    }
  }
  return 0;
}

platform::PipedChild catReply() {
  Result<platform::PipedChild> c = platform::PipedChild::start({"/bin/cat", {replyFile()}, ""});
  if (!c.ok()) std::abort();
  return std::move(c).value();
}

void BM_ReplyReadAndDecode(benchmark::State& state) {
  double peak = 0;
  for (auto _ : state) {
    platform::PipedChild child = catReply();
    resetPeak();
    Result<EditorEngineReply> r = readEditorReply(child);
    if (!r.ok() || r->files.size() != 1) state.SkipWithError("no reply");
    peak = std::max(peak, peakMiB());
    benchmark::DoNotOptimize(r);
    child.closePipes();
    (void)child.wait();
  }
  state.counters["peak_MiB"] = peak;
  state.counters["line_MiB"] = kMaxReplyBytes / 1048576.0;
}
BENCHMARK(BM_ReplyReadAndDecode)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor and the reader it replaces: the same line through the general
// JSON reader.
void BM_ReplyReadAndGeneralJson(benchmark::State& state) {
  double peak = 0;
  for (auto _ : state) {
    platform::PipedChild child = catReply();
    resetPeak();
    Result<std::string> line = child.readLine(-1, kMaxReplyBytes);
    Result<json::Value> v = json::parse(line.valueOr(""));
    if (!v.ok()) state.SkipWithError("no JSON");
    peak = std::max(peak, peakMiB());
    benchmark::DoNotOptimize(v);
    child.closePipes();
    (void)child.wait();
  }
  state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_ReplyReadAndGeneralJson)->Unit(benchmark::kMillisecond)->Iterations(3);

std::vector<std::string> ruleContents() {
  std::vector<std::string> out;
  for (int i = 0; i < 1000; i++) {
    std::string s = "{\n  \"version\": 1,\n  \"enabled\": true,\n  \"machine_name\": \"PC-" + std::to_string(i) +
                    "\",\n  \"profiles\": {\n";
    while (s.size() < 3000)
      s += "    \"headset\": {\"output\": {\"flow\": 0, \"name_hint\": \"Headphones (게이밍 헤드셋)\"}},\n";
    s += "  }\n}";
    out.push_back(std::move(s));
  }
  return out;
}

void BM_SaveThousandRuleFiles(benchmark::State& state) {
  const std::vector<std::string> contents = ruleContents();
  for (auto _ : state) {
    std::vector<EditorSettingFile> files;
    files.reserve(contents.size());
    for (size_t i = 0; i < contents.size(); i++) {
      files.push_back(submissionFile("Tonvari/MachineOverrides/PC-" + std::to_string(i) + ".json", contents[i]));
    }
    std::string line = applyRequestLine("0123456789abcdef0123456789abcdef", files, {});
    benchmark::DoNotOptimize(changeFingerprint(files, {}));
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_SaveThousandRuleFiles)->Unit(benchmark::kMillisecond);

void BM_HashAndEncodeThousandRuleFilesAlone(benchmark::State& state) {
  const std::vector<std::string> contents = ruleContents();
  for (auto _ : state) {
    for (const std::string& c : contents) {
      benchmark::DoNotOptimize(platform::sha256(c));
      benchmark::DoNotOptimize(base64Encode(c));
    }
  }
}
BENCHMARK(BM_HashAndEncodeThousandRuleFilesAlone)->Unit(benchmark::kMillisecond);

const platform::ChildCommand kReadyEngine{"/bin/sh", {"-c", "echo '{\"status\":\"ready\"}'; exec cat >/dev/null"}, ""};

void BM_SessionStart(benchmark::State& state) {
  for (auto _ : state) {
    Result<std::shared_ptr<EditorEngineSession>> s = EditorEngineSession::start(kReadyEngine);
    if (!s.ok() || !(*s)->read().ok()) state.SkipWithError("no session");
    (*s)->close();
  }
}
BENCHMARK(BM_SessionStart)->Unit(benchmark::kMillisecond);

void BM_BareChildStart(benchmark::State& state) {
  for (auto _ : state) {
    Result<platform::PipedChild> c = platform::PipedChild::start(kReadyEngine);
    if (!c.ok() || !c->readLine(-1).ok()) state.SkipWithError("no child");
    c->closePipes();
    (void)c->wait();
  }
}
BENCHMARK(BM_BareChildStart)->Unit(benchmark::kMillisecond);

// Limit 100 ms; overshoot_ms is how much later than the limit it returned (worst).
void BM_TimeoutPrecision(benchmark::State& state) {
  Result<std::shared_ptr<EditorEngineSession>> s = EditorEngineSession::start(
      {"/bin/sh", {"-c", "read request; read never"}, ""});
  if (!s.ok()) return state.SkipWithError("no session");
  double worst = 0;
  bool first = true;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    EditorEngineSession::ExchangeResult r = (*s)->exchange(first ? std::optional<std::string>("{}") : std::nullopt,
                                                           100);
    first = false;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!(r.reply.error() == editorReadTimeout())) state.SkipWithError("no time-out");
    worst = std::max(worst, ms - 100);
  }
  state.counters["overshoot_ms"] = worst;
  (*s)->close();
}
BENCHMARK(BM_TimeoutPrecision)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(replyFile().c_str());
  return 0;
}
