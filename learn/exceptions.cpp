/*
 * Holds the learned app and word pairs in memory, answers lookups from a hash index and writes the
 * whole list to one file from a background thread. Opening loads the file before that thread
 * starts. After that each edit changes the entries under mu_, then sets a flag under signalMu_
 * that wakes the thread, which waits for a quiet period and writes a snapshot. Lookups take mu_
 * shared and change nothing but atomic hit counts. Closing stops the thread and writes one last
 * time.
 */
#include "learn/exceptions.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <system_error>
#include <utility>

#include "base/config_dir.h"
#include "base/file_util.h"
#include "base/logging.h"
#include "base/native_file.h"
#include "unicode/utf8.h"

namespace tavo {
inline namespace learn {

namespace {

// Hit counts come from a file that anyone can edit; they stop at the largest
// value instead of overflowing. Lookups on several threads count at once.
void countHit(std::atomic<std::int64_t>& hits) {
  std::int64_t seen = hits.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the limit is tested again against the newest count before
  // each retry.
  while (seen < std::numeric_limits<std::int64_t>::max() &&
         !hits.compare_exchange_weak(seen, seen + 1, std::memory_order_relaxed)) {
  }
}

// loweredWord must already be in lower case; only app is lowered here. The zero byte keeps the two
// parts apart: without it "ab" with "c" and "a" with "bc" would share a key.
std::string keyFromLowered(std::string_view app, std::string_view loweredWord) {
  std::string key = utf8::toLower(app);
  key.reserve(key.size() + 1 + loweredWord.size());
  key.push_back('\0');
  key.append(loweredWord);
  return key;
}

class SteadyPersistClock final : public PersistClock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 TimePoint deadline, const std::function<bool()>& wakeUp) override {
    if (deadline == kNever) {
      cv.wait(lock, wakeUp);
    } else {
      cv.wait_until(lock, deadline, wakeUp);
    }
  }
};

}  // namespace

PersistClock& PersistClock::steady() {
  static SteadyPersistClock clock;
  return clock;
}

std::string makeKey(std::string_view app, std::string_view word) {
  return keyFromLowered(app, utf8::toLower(word));
}

// The count inside exception is the one from load time at best; the live one is in hits, so it is
// put into the copy here.
LearnedException ExceptionStore::Record::current() const {
  LearnedException copy = exception;
  copy.hitCount = hits.load(std::memory_order_relaxed);
  return copy;
}

// The file is read before the thread starts, so no write can replace it with an empty list first.
// Each failure after the store is built calls abandon, because the destructor would otherwise run
// close and write the file.
Result<std::unique_ptr<ExceptionStore>> ExceptionStore::open(Options options) {
  if (!options.now) options.now = std::chrono::system_clock::now;
  if (!options.writer) options.writer = writeAtomic;
  if (options.clock == nullptr) options.clock = &PersistClock::steady();
  if (Error err = fileutil::createDirs(options.folder); err.failed()) {
    return {nullptr, err.wrap("mkdir config")};
  }
  auto store = std::make_unique<ExceptionStore>(PrivateTag{}, std::move(options));
  if (Error err = store->load(); err.failed()) {
    store->abandon();
    return {nullptr, err};
  }
  try {
    // The raw pointer stays good when the unique_ptr is moved, since the store itself does not
    // move, and the destructor joins the thread before the members go.
    store->persistThread_ = std::thread([raw = store.get()] { raw->persistLoop(); });
  } catch (const std::system_error& e) {
    store->abandon();
    return {nullptr, Error(std::string("start exceptions persist thread: ") + e.what())};
  }
  return {std::move(store), {}};
}

ExceptionStore::ExceptionStore(PrivateTag, Options options)
    : options_(std::move(options)), path_(options_.folder / kFileName) {}

ExceptionStore::~ExceptionStore() {
  close();
}

Error ExceptionStore::load() {
  const fileutil::native::FileStatus status = fileutil::native::statFile(path_);
  if (!status.missing && !status.error.failed() &&
      static_cast<std::uint64_t>(status.size) > kMaxFileBytes) {
    return Error(fmt::format("{} is larger than {} bytes; left as it is",
                             fileutil::pathToUtf8(path_), kMaxFileBytes));
  }
  // The limit holds also for a file that grew after the size was taken.
  Result<std::string> content = fileutil::readFile(path_, kMaxFileBytes);
  // No file and an empty file both mean that nothing has been learned yet, not an error.
  if (content.error.is(ErrorKind::notFound)) return {};
  if (content.failed()) return content.error;
  if (content.value.empty()) return {};

  Result<std::vector<LearnedException>> parsed = parseExceptionsFile(content.value);
  if (parsed.failed()) {
    // Keep what the user learned where they can find it. If it cannot be
    // moved aside, opening fails: a store that started empty would replace
    // the file at its first write.
    std::filesystem::path backup = path_;
    backup += std::string(kBackupSuffix);
    std::error_code ec;
    std::filesystem::rename(path_, backup, ec);
    if (ec) {
      return Error(fmt::format("{} does not parse ({}) and cannot be moved aside: {}",
                               fileutil::pathToUtf8(path_), parsed.error.text(), ec.message()));
    }
    logging::log("ExceptionStore: {} does not parse ({}); moved to {}", fileutil::pathToUtf8(path_),
                 parsed.error.text(), fileutil::pathToUtf8(backup));
    return {};
  }

  std::unique_lock lock(mu_);
  entries_.clear();
  index_.clear();
  for (LearnedException& exception : parsed.value) {
    // A lookup with an empty word returns false at once, so such an entry could not match.
    if (exception.word.empty()) continue;
    if (exception.appId.empty()) exception.appId = kWildcardApp;
    insertLoadedLocked(std::move(exception));
  }
  return {};
}

void ExceptionStore::insertLoadedLocked(LearnedException exception) {
  auto record = std::make_shared<Record>();
  record->key = makeKey(exception.appId, exception.word);
  record->hits.store(exception.hitCount, std::memory_order_relaxed);
  record->exception = std::move(exception);
  // When two entries differ only in case, both stay in entries_ but the later one takes the index
  // and gets the hits.
  index_[record->key] = record.get();
  entries_.push_back(std::move(record));
}

// The app's own entry is tried before the wildcard one, so a single lookup counts at most one hit.
// Keys are built before locking to keep the lock short. A hit does not mark the store dirty: the
// count reaches the file with the next write, at close if not sooner.
bool ExceptionStore::isException(std::string_view app, std::string_view word) {
  if (word.empty()) return false;
  const std::string loweredWord = utf8::toLower(word);
  const std::string appKey = app.empty() ? std::string() : keyFromLowered(app, loweredWord);
  std::string wildcardKey;
  wildcardKey.reserve(kWildcardApp.size() + 1 + loweredWord.size());
  wildcardKey.append(kWildcardApp).push_back('\0');
  wildcardKey.append(loweredWord);

  std::shared_lock lock(mu_);
  if (!app.empty()) {
    if (auto it = index_.find(appKey); it != index_.end()) {
      countHit(it->second->hits);
      return true;
    }
  }
  if (auto it = index_.find(wildcardKey); it != index_.end()) {
    countHit(it->second->hits);
    return true;
  }
  return false;
}

Error ExceptionStore::add(std::string_view app, std::string_view word) {
  if (word.empty()) return Error("empty word");
  if (app.empty()) return {};
  // Made before the lock is taken; dropped unused when the pair is known.
  auto record = std::make_shared<Record>();
  record->exception.appId = app;
  record->exception.word = word;
  record->exception.added = utcTime(options_.now());
  // Adding counts as the first hit, so a count of 1 means the pair has not come up since; pruning
  // relies on this.
  record->hits.store(1, std::memory_order_relaxed);
  record->key = makeKey(app, word);
  {
    std::unique_lock lock(mu_);
    if (auto it = index_.find(record->key); it != index_.end()) {
      // A known pair keeps its first spelling and date and only gains a hit.
      countHit(it->second->hits);
    } else {
      index_.emplace(record->key, record.get());
      entries_.push_back(std::move(record));
    }
    // Only a flag is set here; the pruning itself runs at the next flush, outside the caller's
    // path.
    if (entries_.size() >= kPruneThreshold) pruneDue_.store(true);
  }
  markDirty();
  return {};
}

// Removes the word under every app, the wildcard included, ignoring case.
Result<std::int64_t> ExceptionStore::forget(std::string_view word) {
  std::int64_t removed = 0;
  {
    std::unique_lock lock(mu_);
    removed = removeLocked(
        [word](const Record& record) { return utf8::equalFold(record.exception.word, word); });
  }
  if (removed > 0) markDirty();
  return {removed, {}};
}

Result<std::int64_t> ExceptionStore::forgetApp(std::string_view app) {
  std::int64_t removed = 0;
  {
    std::unique_lock lock(mu_);
    removed = removeLocked(
        [app](const Record& record) { return utf8::equalFold(record.exception.appId, app); });
  }
  if (removed > 0) markDirty();
  return {removed, {}};
}

Error ExceptionStore::clear() {
  // Freed after the lock is let go.
  Records cleared;
  std::unordered_map<std::string, Record*> clearedIndex;
  {
    std::unique_lock lock(mu_);
    cleared.swap(entries_);
    clearedIndex.swap(index_);
  }
  markDirty();
  return {};
}

// Copies only the pointers, so list can copy the records without holding mu_. A record removed
// meanwhile lives on through its shared_ptr.
ExceptionStore::Records ExceptionStore::recordsNow() const {
  std::shared_lock lock(mu_);
  return entries_;
}

std::vector<LearnedException> ExceptionStore::list() const {
  const Records records = recordsNow();
  std::vector<LearnedException> copies;
  copies.reserve(records.size());
  for (const auto& record : records) copies.push_back(record->current());
  return copies;
}

// The caller must hold mu_ exclusively.
std::int64_t ExceptionStore::removeLocked(const std::function<bool(const Record&)>& shouldRemove) {
  std::int64_t removed = 0;
  std::erase_if(entries_, [&](const std::shared_ptr<Record>& record) {
    if (!shouldRemove(*record)) return false;
    // With duplicate keys the index may point to another record, whose entry must stay.
    if (auto it = index_.find(record->key); it != index_.end() && it->second == record.get()) {
      index_.erase(it);
    }
    ++removed;
    return true;
  });
  if (removed > 0) {
    // A removed record may have been the indexed one of several with the
    // same key; the last remaining one takes its place.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      index_.try_emplace((*it)->key, it->get());
    }
  }
  return removed;
}

void ExceptionStore::pruneIfDue() {
  if (!pruneDue_.exchange(false)) return;
  const TimeWithOffset cutoff = utcTime(options_.now() - kPruneAge);
  std::unique_lock lock(mu_);
  // Entries may have been removed since the flag was set.
  if (entries_.size() < kPruneThreshold) return;
  removeLocked([&cutoff](const Record& record) {
    // Both conditions must hold: an old pair with 2 hits stays, and so does a new one with 1.
    return record.hits.load(std::memory_order_relaxed) == 1 &&
           isBefore(record.exception.added, cutoff);
  });
}

void ExceptionStore::markDirty() {
  {
    // Setting the flag under signalMu_ keeps the wake-up from falling between the thread's test of
    // it and its sleep.
    std::lock_guard lock(signalMu_);
    if (closing_) return;
    dirty_ = true;
  }
  signalCv_.notify_one();
}

// Pruning comes before the snapshot so that dropped entries are not written. Exceptions stop here,
// because one leaving the persist thread would end the process. After a failure the entries are
// still in memory for the next write.
void ExceptionStore::flushOnce() {
  try {
    pruneIfDue();
    ExceptionsFile snapshot;
    snapshot.version = 1;
    snapshot.updated = utcTime(options_.now());
    snapshot.entries = list();
    if (Error err = options_.writer(path_, snapshot); err.failed()) {
      logging::log("ExceptionStore: persist failed: {}", err.text());
    }
  } catch (const std::exception& e) {
    logging::log("ExceptionStore: persist failed: {}", e.what());
  }
}

void ExceptionStore::persistLoop() {
  PersistClock& clock = *options_.clock;
  std::unique_lock lock(signalMu_);
  const std::function<bool()> signalled = [this] { return dirty_ || closing_; };
  for (;;) {
    clock.waitUntil(lock, signalCv_, PersistClock::kNever, signalled);
    // Every further change restarts the delay, so a burst of changes costs
    // one write once it is over.
    while (!closing_ && dirty_) {
      // Cleared before the wait, so that a change during the delay sets it again and the loop goes
      // round. With a delay of 2 s, changes at 0 s and 1 s give one write at 3 s.
      dirty_ = false;
      clock.waitUntil(lock, signalCv_, clock.now() + options_.persistDelay, signalled);
    }
    const bool closing = closing_;
    // Writing without signalMu_ lets edits go on meanwhile; one made during the write leaves
    // dirty_ set, and the next wait returns at once.
    lock.unlock();
    flushOnce();
    if (closing) return;
    lock.lock();
  }
}

void ExceptionStore::abandon() {
  // Uses up closeOnce_, so the later close from the destructor does nothing. Meant for a store
  // whose thread is not running, as it joins nothing.
  std::call_once(closeOnce_, [] {});
}

void ExceptionStore::close() {
  std::call_once(closeOnce_, [this] {
    {
      std::lock_guard lock(signalMu_);
      closing_ = true;
    }
    signalCv_.notify_all();
    // Joined before the last flush so that two threads do not write the file at once. That flush
    // also saves hits counted since the previous write.
    if (persistThread_.joinable()) persistThread_.join();
    flushOnce();
  });
}

Result<std::unique_ptr<ExceptionStore>> newExceptionStore() {
  Result<std::filesystem::path> dir = settings::defaultConfigDir();
  if (dir.failed()) return {nullptr, dir.error.wrap("resolve config dir")};
  ExceptionStore::Options options;
  options.folder = std::move(dir.value);
  return ExceptionStore::open(std::move(options));
}

}  // namespace learn
}  // namespace tavo
