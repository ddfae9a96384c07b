#include "base/logging.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <system_error>

#include "base/config_dir.h"
#include "base/file_util.h"
#include "base/native_file.h"

namespace tavo::logging {

namespace detail {
std::atomic<int> verboseFlag{0};
}

namespace {

struct Output {
  std::mutex mu;
  Sink sink;
  fileutil::native::File file;
};

Output& output() {
  // Never destroyed: threads may still log while the process exits, after
  // static objects would have been torn down.
  static Output* const kOut = new Output();
  return *kOut;
}

std::string timestampPrefix() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} ", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace

void setVerbose(bool on) {
  detail::verboseFlag.store(on ? 1 : 0, std::memory_order_relaxed);
}

void writeLine(std::string_view message) {
  std::string line = timestampPrefix();
  line.append(message);
  if (line.back() != '\n') line.push_back('\n');

  Output& out = output();
  std::lock_guard lock(out.mu);
  if (out.sink) {
    out.sink(line);
  } else if (out.file.isOpen()) {
    // A failed write cannot be reported anywhere better than the log.
    (void)out.file.write(line);
  } else {
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

void fatalLine(std::string_view message) {
  writeLine(message);
  std::fflush(nullptr);
  std::_Exit(1);
}

Error openLogFileAt(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxLogSizeAtStart) {
    Result<fileutil::native::File> emptied =
        fileutil::native::File::open(path, fileutil::native::File::Mode::truncate);
    if (emptied.failed()) return emptied.error;
  }
  Result<fileutil::native::File> file =
      fileutil::native::File::open(path, fileutil::native::File::Mode::append);
  if (file.failed()) return file.error;

  Output& out = output();
  std::lock_guard lock(out.mu);
  out.file = std::move(file.value);
  return {};
}

void openLogFile() {
  const Result<std::filesystem::path> dir = settings::defaultConfigDir();
  if (dir.failed()) return;
  if (fileutil::createDirs(dir.value).failed()) return;
  (void)openLogFileAt(dir.value / "tavo.log");
}

void closeLogFile() {
  fileutil::native::File closing;
  {
    Output& out = output();
    std::lock_guard lock(out.mu);
    closing = std::move(out.file);
  }
  (void)closing.close();
}

void setSink(Sink sink) {
  Output& out = output();
  std::lock_guard lock(out.mu);
  out.sink = std::move(sink);
}

}  // namespace tavo::logging
