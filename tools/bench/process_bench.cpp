// The whole agent apply as the supervising agent runs it: one process of the
// native executable doing "--apply-current" on the built-in seat, from start to
// exit, against starting a process that does nothing (/bin/true) in the same run;
// the switcher role's whole process against the frame alone; and the switcher's
// start to its first face against the same process ending right after its
// instance lock.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

int run(const std::string& path, std::vector<std::string> args) {
  std::vector<char*> argv;
  args.insert(args.begin(), path);
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) return -1;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The executable copied into a scratch folder, so that its log lands there.
std::string scratchCopy() {
  const fs::path dir = fs::temp_directory_path() / ("tonvari-process-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path exe = dir / "Tonvari";
  fs::copy_file(TONVARI_EXE, exe, fs::copy_options::overwrite_existing);
  setenv("TONVARI_SETTINGS_DIR", (dir / "Settings").c_str(), 1);
  unsetenv("TONVARI_SIM_MACHINE");
  return exe.string();
}

void BM_StartNothing(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(run("/bin/true", {}));
}
BENCHMARK(BM_StartNothing)->Unit(benchmark::kMillisecond);

void BM_AgentApplyCurrentProcess(benchmark::State& state) {
  const std::string exe = scratchCopy();
  for (auto _ : state) {
    if (run(exe, {"--apply-current"}) != 0) state.SkipWithError("--apply-current failed");
  }
  fs::remove_all(fs::path(exe).parent_path());
}
BENCHMARK(BM_AgentApplyCurrentProcess)->Unit(benchmark::kMillisecond);

// The switcher role natively, with no input: lock, theme, first face, the
// first mode read, and the end of the role when its input ends. The frame
// alone ("--startup": records, configuration, no window) beside it.
void BM_SwitcherProcessNoInput(benchmark::State& state) {
  const std::string exe = scratchCopy();
  for (auto _ : state) {
    if (run(exe, {"--switcher"}) != 0) state.SkipWithError("--switcher failed");
  }
  fs::remove_all(fs::path(exe).parent_path());
}
BENCHMARK(BM_SwitcherProcessNoInput)->Unit(benchmark::kMillisecond);

void BM_FrameOnlyProcess(benchmark::State& state) {
  const std::string exe = scratchCopy();
  for (auto _ : state) {
    if (run(exe, {"--startup"}) != 0) state.SkipWithError("--startup failed");
  }
  fs::remove_all(fs::path(exe).parent_path());
}
BENCHMARK(BM_FrameOnlyProcess)->Unit(benchmark::kMillisecond);

// ---- start to the first face ---------------------------------------------------
//
// Both processes run on the same seat description (tests/seats/pc-room.json,
// copied afresh for every run, since the program writes its changes back)
// with the same settings folder and executable, so that they share everything
// up to the instance lock: the process records, the shortcut check, the
// configuration and the role's dispatch.
//
// First face: from posix_spawn until the switcher's headless host writes
// "face WxH" for its first presentation. It writes "status READY" when its
// window is created, then presents the first face and places the window, and
// only then starts the program-start apply, whose first status change
// follows. Its input is then closed, which ends the role; that part is not
// timed. The time to that status is reported beside it.
//
// Lock only: the same start on a seat whose description says that a switcher
// window is open already ("windows": ["TonvariDockV1"]): the process takes the
// real start, finds that window at its instance lock, brings it forward and
// ends. Timed from posix_spawn to its end.

struct SeatRun {
  std::string exe, seat;
  fs::path dir;
};

SeatRun seatRun(bool switcherOpen, const char* templateName = "seat.template.json") {
  SeatRun r;
  r.exe = scratchCopy();
  r.dir = fs::path(r.exe).parent_path();
  std::ifstream in(TONVARI_SEAT);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (switcherOpen) {
    const size_t brace = text.find('{');
    if (brace != std::string::npos) text.insert(brace + 1, "\n  \"windows\": [\"TonvariDockV1\"],");
  }
  r.seat = (r.dir / templateName).string();
  std::ofstream(r.seat, std::ios::binary | std::ios::trunc) << text;
  return r;
}

// A fresh copy of the seat for one run, named by TONVARI_SIM_MACHINE.
void freshSeat(const SeatRun& r) {
  const fs::path seat = r.dir / "seat.json";
  fs::copy_file(r.seat, seat, fs::copy_options::overwrite_existing);
  setenv("TONVARI_SIM_MACHINE", seat.c_str(), 1);
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Spawns the switcher with pipes on its input and output; the times until
// its first presented face and until its first status after "READY", each
// negative when it never came.
struct FirstFace {
  double face = -1, status = -1;
};
FirstFace firstFaceSeconds(const std::string& exe) {
  int in[2], out[2];
  if (pipe(in) != 0) return {};
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string arg0 = exe, arg1 = "--switcher";
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  const auto t0 = std::chrono::steady_clock::now();
  const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  FirstFace seconds;
  if (spawned == 0) {
    std::string buffer;
    char chunk[512];
    bool seen = false;
    while (!seen) {
      const ssize_t n = read(out[0], chunk, sizeof chunk);
      if (n <= 0) break;
      buffer.append(chunk, static_cast<size_t>(n));
      size_t nl;
      while (!seen && (nl = buffer.find('\n')) != std::string::npos) {
        const std::string line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        if (line.starts_with("face ") && seconds.face < 0) seconds.face = secondsSince(t0);
        if (line.starts_with("status ") && line != "status READY") {
          seconds.status = secondsSince(t0);
          seen = true;
        }
      }
    }
  }
  close(in[1]);  // the end of input ends the role
  while (true) {
    char chunk[512];
    if (read(out[0], chunk, sizeof chunk) <= 0) break;
  }
  close(out[0]);
  int status = 0;
  if (spawned == 0) waitpid(pid, &status, 0);
  return seconds;
}

void BM_SwitcherStartToFirstFaceProcess(benchmark::State& state) {
  const SeatRun r = seatRun(false);
  double toStatus = 0;
  for (auto _ : state) {
    state.PauseTiming();
    freshSeat(r);
    state.ResumeTiming();
    const FirstFace s = firstFaceSeconds(r.exe);
    if (s.face < 0 || s.status < s.face) {
      state.SkipWithError("the switcher presented no face before its first status after READY");
      break;
    }
    state.SetIterationTime(s.face);
    toStatus += s.status;
  }
  // The program-start apply's first status, which follows the face.
  state.counters["to_apply_status_ms"] = benchmark::Counter(toStatus * 1000, benchmark::Counter::kAvgIterations);
  fs::remove_all(r.dir);
}
BENCHMARK(BM_SwitcherStartToFirstFaceProcess)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SwitcherEndsAtLockProcess(benchmark::State& state) {
  const SeatRun r = seatRun(true);
  for (auto _ : state) {
    state.PauseTiming();
    freshSeat(r);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    if (run(r.exe, {"--switcher"}) != 0) {
      state.SkipWithError("--switcher with a switcher open failed");
      break;
    }
    state.SetIterationTime(secondsSince(t0));
  }
  fs::remove_all(r.dir);
}
BENCHMARK(BM_SwitcherEndsAtLockProcess)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first face against the lock alone for every theme in both layouts,
// interleaved: each iteration runs the lock-only start, then the start to the
// first face, on fresh seats with the same configuration, so that both meet
// the same load. The time is the first face's; "lock_ms" the lock-only
// start's mean and "ratio" the ratio of their means.
void BM_FirstFaceAgainstLockInterleaved(benchmark::State& state, const char* theme, bool earset) {
  const SeatRun faceRun = seatRun(false);
  const SeatRun lockRun = seatRun(true, "seat.lock.json");
  fs::create_directories(faceRun.dir / "Settings");
  std::ofstream(faceRun.dir / "Settings" / "Tonvari.config.json", std::ios::binary | std::ios::trunc)
      << "{\"switcher_theme\": \"" << theme << "\", \"show_earset_button\": " << (earset ? "true" : "false") << "}\n";
  double face = 0, lock = 0;
  int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    freshSeat(lockRun);
    const auto t0 = std::chrono::steady_clock::now();
    if (run(lockRun.exe, {"--switcher"}) != 0) {
      state.SkipWithError("--switcher with a switcher open failed");
      break;
    }
    const double lockSeconds = secondsSince(t0);
    freshSeat(faceRun);
    state.ResumeTiming();
    const FirstFace s = firstFaceSeconds(faceRun.exe);
    if (s.face < 0) {
      state.SkipWithError("the switcher presented no face");
      break;
    }
    state.SetIterationTime(s.face);
    face += s.face;
    lock += lockSeconds;
    ++n;
  }
  if (n > 0) {
    state.counters["lock_ms"] = benchmark::Counter(lock * 1000 / static_cast<double>(n));
    state.counters["ratio"] = benchmark::Counter(face / lock);
  }
  fs::remove_all(faceRun.dir);
}
BENCHMARK_CAPTURE(BM_FirstFaceAgainstLockInterleaved, glass_dock, "glass-dock", false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFaceAgainstLockInterleaved, premium_light, "premium-light", false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFaceAgainstLockInterleaved, launcher_indigo, "launcher-indigo", false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFaceAgainstLockInterleaved, mecha_core, "mecha-core", false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFaceAgainstLockInterleaved, gaming_deck, "gaming-deck", false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFaceAgainstLockInterleaved, launcher_gold, "launcher-gold", false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFaceAgainstLockInterleaved, glass_dock_earset, "glass-dock", true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFaceAgainstLockInterleaved, premium_light_earset, "premium-light", true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFaceAgainstLockInterleaved, launcher_indigo_earset, "launcher-indigo", true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFaceAgainstLockInterleaved, mecha_core_earset, "mecha-core", true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFaceAgainstLockInterleaved, gaming_deck_earset, "gaming-deck", true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFaceAgainstLockInterleaved, launcher_gold_earset, "launcher-gold", true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
