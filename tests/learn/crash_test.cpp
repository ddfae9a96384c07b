// A writer killed at any moment never leaves a damaged exceptions.json: the
// test binary starts itself as a child that keeps learning words and
// writing the store, kills it at random moments, and checks the file after
// every kill.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/file_util.h"
#include "learn/exceptions.h"
#include "learn_test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace tavo {
inline namespace learn {

namespace {

using namespace std::chrono_literals;

constexpr char kWriterEnv[] = "TAVO_LEARN_CRASH_WRITER_DIR";

// The child: learns w0, w1, w2 ... after the words already in the file, one
// every millisecond, with no persist delay, until it is killed.
[[noreturn]] void runWriter(const std::filesystem::path& folder) {
  ExceptionStore::Options options;
  options.folder = folder;
  options.persistDelay = 0ms;
  auto opened = ExceptionStore::open(options);
  if (opened.failed()) std::_Exit(3);
  std::size_t next = opened.value->list().size();
  for (;;) {
    (void)opened.value->add("app", testing::numbered("w", next++));
    std::this_thread::sleep_for(1ms);
  }
}

// Runs before the tests: in the child, the writer takes over the process.
[[maybe_unused]] const bool kIsWriter = [] {
  if (auto folder = fileutil::getEnv(kWriterEnv)) runWriter(fileutil::pathFromUtf8(*folder));
  return false;
}();

class WriterProcess {
 public:
  explicit WriterProcess(const std::filesystem::path& folder) {
#ifdef _WIN32
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const std::wstring name(kWriterEnv, kWriterEnv + sizeof kWriterEnv - 1);
    SetEnvironmentVariableW(name.c_str(), folder.wstring().c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"learn_tests";
    started_ = CreateProcessW(exe, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &process_) != 0;
    SetEnvironmentVariableW(name.c_str(), nullptr);
#else
    const std::string folderText = fileutil::pathToUtf8(folder);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back(std::string(kWriterEnv) + "=" + folderText);
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe";
    std::string filter = "--gtest_filter=-*";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    started_ = posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv, envp.data()) == 0;
#endif
  }

  ~WriterProcess() {
    kill();
  }
  WriterProcess(const WriterProcess&) = delete;
  WriterProcess& operator=(const WriterProcess&) = delete;

  bool started() const {
    return started_;
  }

  // Kills the child at once and waits until it is gone.
  void kill() {
    if (!started_) return;
    started_ = false;
#ifdef _WIN32
    TerminateProcess(process_.hProcess, 1);
    WaitForSingleObject(process_.hProcess, INFINITE);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
#else
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
#endif
  }

 private:
#ifdef _WIN32
  PROCESS_INFORMATION process_{};
#else
  pid_t pid_ = -1;
#endif
  bool started_ = false;
};

// The number of words in the file, which must hold w0 ... w(n-1) in order
// and nothing else; -1 when it does not.
long wordsInFile(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) return 0;
  const auto parsed = parseExceptionsFile(testing::readBytes(file));
  if (parsed.failed()) return -1;
  for (std::size_t i = 0; i < parsed.value.size(); ++i) {
    const LearnedException& e = parsed.value[i];
    if (e.appId != "app" || e.word != testing::numbered("w", i) || e.hitCount != 1) return -1;
  }
  return static_cast<long>(parsed.value.size());
}

TEST(ExceptionStoreCrash, KilledWriterLeavesTheOldOrTheNewFile) {
#ifdef _WIN32
  constexpr int kKills = 12;
#else
  constexpr int kKills = 40;
#endif
  testing::TempDir dir;
  const auto file = dir.path() / "exceptions.json";
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(testing::numbered("seed ", seed));
  std::mt19937 random(seed);

  // The first run finds out how long the child takes to start writing, so
  // the later kills spread over its start and its writing.
  std::chrono::steady_clock::duration firstWrite{};
  {
    const auto started = std::chrono::steady_clock::now();
    WriterProcess writer(dir.path());
    ASSERT_TRUE(writer.started());
    while (!std::filesystem::exists(file)) {
      ASSERT_LT(std::chrono::steady_clock::now() - started, 60s) << "the writer never wrote";
      std::this_thread::sleep_for(1ms);
    }
    firstWrite = std::chrono::steady_clock::now() - started;
    std::this_thread::sleep_for(20ms);
  }
  long words = wordsInFile(file);
  ASSERT_GT(words, 0);

  const auto spread = std::chrono::duration_cast<std::chrono::microseconds>(2 * firstWrite + 50ms);
  std::uniform_int_distribution<long long> delay(0, spread.count());
  int grew = 0;
  for (int i = 0; i < kKills; ++i) {
    {
      WriterProcess writer(dir.path());
      ASSERT_TRUE(writer.started());
      std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    }
    const long now = wordsInFile(file);
    ASSERT_GE(now, words) << "after kill " << i << ": the file is damaged or lost words";
    if (now > words) ++grew;
    words = now;
    ASSERT_FALSE(std::filesystem::exists(dir.path() / "exceptions.json.corrupt.bak"));
  }
  // Kills that land while the child writes are the point of the test.
  EXPECT_GT(grew, 0);
}

}  // namespace
}  // namespace learn
}  // namespace tavo
