// The learned exceptions: (application, word) pairs that are never
// corrected, kept in memory behind one lock and written to exceptions.json
// by a thread of its own 200 ms after the last change. Lookups come from the
// keyboard hook, so nothing slow runs under that lock: the persist thread
// holds it only to copy the list of records, hits are counted without
// taking it exclusively, and pruning runs on the persist thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "learn/exceptions_file.h"

namespace tavo {

inline namespace learn {

using WallClockFn = std::function<std::chrono::system_clock::time_point()>;

// The monotonic time of the persist thread and its waits: until a deadline
// or until woken with the predicate true. The real one is steady_clock;
// tests move time by hand and see when the thread has caught up.
class PersistClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr TimePoint kNever = TimePoint::max();

  virtual ~PersistClock() = default;
  virtual TimePoint now() = 0;
  // Returns once wakeUp() is true (checked under lock, as condition
  // variables do) or the deadline has passed; kNever waits for wakeUp only.
  virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         TimePoint deadline, const std::function<bool()>& wakeUp) = 0;

  static PersistClock& steady();
};

// The part of the store that learning by rollback needs.
class ExceptionLearner {
 public:
  virtual ~ExceptionLearner() = default;
  virtual Error add(std::string_view app, std::string_view word) = 0;
};

// The lookup key of (app, word): both lower-cased with the full Unicode
// mapping, joined by one zero byte.
std::string makeKey(std::string_view app, std::string_view word);

class ExceptionStore final : public ExceptionLearner {
 public:
  static constexpr std::string_view kWildcardApp = "*";
  static constexpr std::string_view kFileName = "exceptions.json";
  static constexpr std::string_view kBackupSuffix = ".corrupt.bak";
  static constexpr std::chrono::milliseconds kPersistDelay{200};
  // A larger file is not read. 10,000 records of long words and names take
  // about 4 MiB; what is larger was not written by this program.
  static constexpr std::uint64_t kMaxFileBytes = 32 * 1024 * 1024;
  // Pruning starts at this many records and removes those learned once and
  // not seen since, older than kPruneAge. The persist thread prunes, before
  // the write that follows the change that reached the threshold.
  static constexpr std::size_t kPruneThreshold = 10000;
  static constexpr std::chrono::seconds kPruneAge{30 * 24 * 3600};

  using Writer =
      std::function<Error(const std::filesystem::path& path, const ExceptionsFile& file)>;

  struct Options {
    std::filesystem::path folder;                      // created if missing
    WallClockFn now = std::chrono::system_clock::now;  // learning and update times
    Writer writer = writeAtomic;                       // how the persist thread writes
    std::chrono::milliseconds persistDelay = kPersistDelay;
    PersistClock* clock = &PersistClock::steady();  // outlives the store
  };

  // Creates the folder (0700), loads exceptions.json from it and starts the
  // persist thread. A file that does not parse is moved to
  // exceptions.json.corrupt.bak and the store starts empty; when even that
  // move fails the store is not created, so the file is never overwritten.
  // Neither is it for a file larger than kMaxFileBytes, which is left as it
  // is.
  static Result<std::unique_ptr<ExceptionStore>> open(Options options);

  // Closes the store if Close has not run yet.
  ~ExceptionStore() override;

  ExceptionStore(const ExceptionStore&) = delete;
  ExceptionStore& operator=(const ExceptionStore&) = delete;

  // True when (app, word) or ("*", word) was learned, in any letter case;
  // counts the hit. An empty app checks the wildcard only. Shares the lock
  // with the persist thread, so a write in progress never holds it up.
  bool isException(std::string_view app, std::string_view word);
  // Learns the pair, or counts another hit of it. An empty app learns
  // nothing; an empty word is an error.
  Error add(std::string_view app, std::string_view word) override;
  // Remove every record of the word (of the app), compared under simple case
  // folding; the number removed. They never fail.
  Result<std::int64_t> forget(std::string_view word);
  Result<std::int64_t> forgetApp(std::string_view app);
  Error clear();
  // Copies of all records in list order.
  std::vector<LearnedException> list() const;
  // Stops the persist thread, which writes its last snapshot, then writes
  // once more. Only the first call does anything; afterwards the store
  // works on memory only.
  void close();

  const std::filesystem::path& path() const { return path_; }

 private:
  struct PrivateTag {};

  // Only the hit count changes after a record is made, so the persist
  // thread can read the records it copied the pointers of without the lock.
  struct Record {
    LearnedException exception;  // its hitCount is not kept up to date
    std::string key;             // makeKey of its app and word
    std::atomic<std::int64_t> hits{0};

    LearnedException current() const;
  };
  using Records = std::vector<std::shared_ptr<Record>>;

 public:
  ExceptionStore(PrivateTag, Options options);

 private:
  Error load();
  // Marks a store that failed to open as closed without writing anything.
  void abandon();
  void insertLoadedLocked(LearnedException exception);
  // Removes the records the predicate picks, keeping the order of the rest;
  // the number removed.
  std::int64_t removeLocked(const std::function<bool(const Record&)>& shouldRemove);
  void pruneIfDue();
  void markDirty();
  Records recordsNow() const;
  void flushOnce();
  void persistLoop();

  const Options options_;
  const std::filesystem::path path_;

  mutable std::shared_mutex mu_;
  // Duplicate keys read from a file all stay in entries_; index_ holds the
  // last of them, as a later record replaces an earlier one.
  std::unordered_map<std::string, Record*> index_;
  Records entries_;
  // A change reached kPruneThreshold records; the persist thread prunes.
  std::atomic<bool> pruneDue_{false};

  // The one-place dirty queue and the closing signal for the persist thread.
  std::mutex signalMu_;
  std::condition_variable signalCv_;
  bool dirty_ = false;
  bool closing_ = false;
  std::thread persistThread_;
  std::once_flag closeOnce_;
};

// The store in the configuration folder (TAVO_CONFIG_DIR and the other
// rules of defaultConfigDir).
Result<std::unique_ptr<ExceptionStore>> newExceptionStore();

}  // namespace learn
}  // namespace tavo
