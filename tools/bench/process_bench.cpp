// The whole agent apply as the supervising agent runs it: one process of the
// native executable doing "--apply-current" on the built-in seat, from start to
// exit, against starting a process that does nothing (/bin/true) in the same run;
// and the switcher role's whole process against the frame alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

int run(const std::string& path, std::vector<std::string> args) {
  std::vector<char*> argv;
  args.insert(args.begin(), path);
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

}  // namespace

BENCHMARK_MAIN();
