#include "base/logging.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>

#include "base/config_dir.h"
#include "base/detached_thread.h"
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

std::string timestampPrefix(std::time_t now) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} ", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// Lines of threads that must not wait: a bounded queue of fixed cells that
// several threads may fill and one drain at a time empties. A line takes one
// or more consecutive cells, claimed together, so that its parts never
// interleave with another thread's. Each cell's sequence number says whose
// turn it is (the scheme of D. Vyukov's bounded queue): equal to its
// position, the cell is free for the producer claiming that position; one
// more, it holds that position's text for the drain.
class LineQueue {
 public:
  LineQueue() {
    for (std::size_t i = 0; i < kQueuedLineCells; ++i) cells_[i].sequence.store(i);
  }

  // Never waits; false when the line did not fit and was dropped.
  bool push(std::time_t time, std::string_view message) {
    message = message.substr(0, kMaxQueuedLine);
    const std::size_t count =
        std::max<std::size_t>(1, (message.size() + kQueuedCellText - 1) / kQueuedCellText);
    std::uint64_t position = head_.load(std::memory_order_relaxed);
    for (;;) {
      if (!cellsFree(position, count)) {
        const std::uint64_t current = head_.load(std::memory_order_relaxed);
        if (current == position) {
          dropped_.fetch_add(1, std::memory_order_relaxed);
          return false;
        }
        position = current;
        continue;
      }
      if (head_.compare_exchange_weak(position, position + count, std::memory_order_relaxed)) {
        break;
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      Cell& cell = cellAt(position + i);
      const std::string_view part =
          message.substr(std::min(message.size(), i * kQueuedCellText), kQueuedCellText);
      cell.time = time;
      cell.cellsInLine = i == 0 ? count : 0;
      cell.size = part.size();
      std::memcpy(cell.text.data(), part.data(), part.size());
      cell.sequence.store(position + i + 1, std::memory_order_release);
    }
    return true;
  }

  // Hands every whole line queued so far to write(time, text), in queue
  // order. One drain at a time (the caller's lock).
  template <class Write>
  void drain(Write&& write) {
    std::string text;
    for (;;) {
      const Cell& first = cellAt(tail_);
      if (first.sequence.load(std::memory_order_acquire) != tail_ + 1) break;
      const std::size_t count = first.cellsInLine;
      // The first cell is published before the rest are filled in.
      for (std::size_t i = 1; i < count; ++i) {
        if (cellAt(tail_ + i).sequence.load(std::memory_order_acquire) != tail_ + i + 1) return;
      }
      const std::time_t time = first.time;
      text.clear();
      for (std::size_t i = 0; i < count; ++i) {
        Cell& cell = cellAt(tail_ + i);
        text.append(cell.text.data(), cell.size);
        cell.sequence.store(tail_ + i + kQueuedLineCells, std::memory_order_release);
      }
      tail_ += count;
      write(time, std::string_view(text));
    }
  }

  std::uint64_t takeDropped() { return dropped_.exchange(0, std::memory_order_relaxed); }

 private:
  struct Cell {
    std::atomic<std::uint64_t> sequence{0};
    std::time_t time = 0;
    std::size_t cellsInLine = 0;  // in a line's first cell
    std::size_t size = 0;
    std::array<char, kQueuedCellText> text{};
  };

  Cell& cellAt(std::uint64_t position) { return cells_[position % kQueuedLineCells]; }

  bool cellsFree(std::uint64_t position, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (cellAt(position + i).sequence.load(std::memory_order_acquire) != position + i) {
        return false;
      }
    }
    return true;
  }

  std::array<Cell, kQueuedLineCells> cells_;
  std::atomic<std::uint64_t> head_{0};
  std::uint64_t tail_ = 0;
  std::atomic<std::uint64_t> dropped_{0};
};

struct QueuedLines {
  LineQueue queue;
  std::mutex drainMu;
  // The writer thread sleeps until a producer finds the queue idle; the wait
  // is bounded too, in case that wake-up came between its check and its
  // sleep.
  std::mutex wakeMu;
  std::condition_variable wake;
  std::atomic<bool> wakePending{false};
  std::once_flag writerStarted;
  Error writerError;
};

QueuedLines& queuedLines() {
  // Never destroyed, like the output.
  static QueuedLines* const kQueued = new QueuedLines();
  return *kQueued;
}

thread_local bool linesQueued = false;

void writeStamped(std::time_t time, std::string_view message) {
  std::string line = timestampPrefix(time);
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

void runQueueWriter() {
  QueuedLines& queued = queuedLines();
  for (;;) {
    try {
      {
        std::unique_lock lock(queued.wakeMu);
        queued.wake.wait_for(lock, std::chrono::seconds(1),
                             [&queued] { return queued.wakePending.load(); });
      }
      queued.wakePending.store(false);
      writeQueuedLines();
    } catch (const std::exception&) {
      // A line that could not be formatted is lost; the next ones are not.
    }
  }
}

}  // namespace

void setVerbose(bool on) {
  detail::verboseFlag.store(on ? 1 : 0, std::memory_order_relaxed);
}

void writeLine(std::string_view message) {
  if (linesQueued) {
    QueuedLines& queued = queuedLines();
    if (queued.queue.push(std::time(nullptr), message) && !queued.wakePending.exchange(true)) {
      queued.wake.notify_one();
    }
    return;
  }
  writeStamped(std::time(nullptr), message);
}

Error queueLinesOfThisThread() {
  QueuedLines& queued = queuedLines();
  std::call_once(queued.writerStarted, [&queued] {
    queued.writerError = startDetachedThread(runQueueWriter).wrap("start the log writer");
  });
  if (queued.writerError.failed()) return queued.writerError;
  linesQueued = true;
  return {};
}

void writeQueuedLines() {
  QueuedLines& queued = queuedLines();
  std::lock_guard lock(queued.drainMu);
  queued.queue.drain(writeStamped);
  if (const std::uint64_t dropped = queued.queue.takeDropped(); dropped > 0) {
    writeStamped(std::time(nullptr),
                 fmt::format("{} log lines dropped: their queue was full", dropped));
  }
}

void fatalLine(std::string_view message) {
  writeQueuedLines();
  writeStamped(std::time(nullptr), message);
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
  writeQueuedLines();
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
