#include "engine/corrections.h"

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/logging.h"
#include "base/metrics.h"
#include "engine/injection.h"
#include "engine/platform.h"
#include "engine/undo_state.h"
#include "learn/exceptions.h"
#include "learn/rollback.h"
#include "unicode/utf8.h"

namespace tavo {

inline namespace engine {

namespace {

std::string_view learnedOf(const ReplacementJob& job) {
  return job.learned.empty() ? std::string_view(job.word) : std::string_view(job.learned);
}

}  // namespace

Corrections::Corrections(Collaborators with, ClockFn now, Host& host)
    : with_(with), now_(std::move(now)), host_(host) {}

Corrections::~Corrections() {
  stop(std::chrono::milliseconds::max());
  join();
}

void Corrections::start() {
  if (stopped_.load() || started_.exchange(true)) return;
  thread_ = std::thread([this] { run(); });
}

void Corrections::join() {
  if (thread_.joinable()) thread_.join();
}

bool Corrections::push(ReplacementJob job) {
  if (stopped_.load() || !started_.load()) {
    logging::metricQueueDrops.fetch_add(1);
    logging::vlog("skip_reason: worker-stopped");
    return false;
  }
  if (!jobs_.tryPush(std::move(job))) {
    logging::metricQueueDrops.fetch_add(1);
    logging::vlog("skip_reason: queue-full");
    return false;
  }
  return true;
}

Corrections::Running Corrections::running() const {
  std::lock_guard lock(jobMu_);
  if (!running_ || abandoned(serial_)) return {};
  return {true, startedAt_};
}

std::vector<ReplacementJob> Corrections::abandonAll() {
  std::vector<ReplacementJob> dropped;
  std::lock_guard lock(jobMu_);
  if (running_ && !abandoned(serial_)) {
    abandonedSerial_.store(serial_);
    if (!committed_) dropped.push_back(runningEnding_);
  }
  // Queued jobs came before every held event; their swallowed endings are
  // typed first.
  while (std::optional<ReplacementJob> job = jobs_.tryPop()) dropped.push_back(std::move(*job));
  return dropped;
}

void Corrections::typeEnding(const ReplacementJob& job) {
  if (job.boundary == keychar::kLineFeed) {
    with_.text.sendEnter(job.keycode, job.flags);
  } else {
    with_.text.sendChar(job.boundary);
  }
}

void Corrections::run() {
  // The worker logs while it holds the typing lock, which the keyboard hook
  // waits for: its lines must not wait for the log's file either. Without
  // the queue they are written directly, which is no worse than before.
  (void)logging::queueLinesOfThisThread();
  while (jobs_.waitForItem()) {
    std::optional<ReplacementJob> job;
    std::uint64_t serial = 0;
    {
      // Taken and registered in one step, so that a release finds every job
      // either still queued or running.
      std::lock_guard lock(jobMu_);
      job = jobs_.tryPop();
      if (!job) continue;
      serial = ++serial_;
      running_ = true;
      committed_ = false;
      startedAt_ = now_();
      runningEnding_.kind = job->kind;
      runningEnding_.boundary = job->boundary;
      runningEnding_.keycode = job->keycode;
      runningEnding_.flags = job->flags;
    }
    try {
      runJob(*job, serial);
    } catch (const std::exception& e) {
      logging::log("PANIC in replacement worker: {}", e.what());
    } catch (...) {
      logging::log("PANIC in replacement worker");
    }
    {
      std::lock_guard lock(jobMu_);
      running_ = false;
    }
    host_.jobDone();
  }
  {
    std::lock_guard lock(doneMu_);
    done_ = true;
  }
  doneCv_.notify_all();
}

bool Corrections::commit(std::uint64_t serial) {
  std::lock_guard lock(jobMu_);
  if (abandoned(serial)) return false;
  committed_ = true;
  return true;
}

void Corrections::runJob(const ReplacementJob& job, std::uint64_t serial) {
  if (job.kind == ReplacementJobKind::selection) {
    runSelection(job, serial);
    return;
  }

  std::lock_guard inject(injectMu());
  if (!commit(serial)) {
    // The release delivered the held keys and this job's ending without it.
    logging::vlog("skip_reason: abandoned");
    return;
  }
  if (!job.app.empty() && job.app != with_.focus.frontmostApp()) {
    // The swallowed ending key is not retyped into another program.
    logging::metricQueueDrops.fetch_add(1);
    logging::vlog("skip_reason: app-changed");
    return;
  }
  InjectingScope injectingScope;

  if (job.generation != host_.contextGeneration()) {
    logging::metricQueueDrops.fetch_add(1);
    logging::vlog("skip_reason: stale-generation");
    if (ownsEndingKey(job)) typeEnding(job);
    return;
  }

  const Error err = with_.text.replaceText(job.deleteChars, job.text);
  if (err.failed()) {
    // Nothing was sent: retype the swallowed key so the keystroke is not
    // lost. A batch that failed part-way is left alone, except for an
    // Enter, which ends a line whatever became of the word before it.
    const bool notStarted = err.is(ErrorKind::replaceNotStarted);
    if (ownsEndingKey(job) && (notStarted || job.boundary == keychar::kLineFeed)) {
      typeEnding(job);
    }
    return;
  }
  if (job.kind == ReplacementJobKind::replace) logging::metricConversions.fetch_add(1);
  // Caps Lock as it was before the correction: the undo finds it switched
  // on again only when the correction itself switched it off.
  const bool capsLockSwitchedOff = job.capsLockOff && with_.text.setCapsLock(false);
  if (job.capsLockOn) with_.text.setCapsLock(true);

  // The user's Enter is owed whatever happened to the context meanwhile:
  // the word it ended is on screen, so the key goes after it.
  const bool atEnter =
      job.kind == ReplacementJobKind::replace && job.boundary == keychar::kLineFeed;
  if (atEnter) with_.text.sendEnter(job.keycode, job.flags);

  // The context was discarded while typing: remember nothing.
  if (job.generation != host_.contextGeneration()) return;

  if (job.kind == ReplacementJobKind::replace) {
    if (atEnter) return;
    std::string tail;
    if (job.boundary != 0) {
      tail = utf8::encode(job.boundary);
      if (job.word.ends_with(tail)) tail.clear();
    }
    with_.undo.saveForApp(job.word, tail, job.text, job.app, job.learned, job.learns,
                          capsLockSwitchedOff);
    // The retyped word counts once its letters are back; the punctuation
    // after them is the user's next key, not part of what is learned.
    if (with_.tracker != nullptr && job.learns) {
      with_.tracker->onConversion(learnedOf(job), job.text, job.app);
    }
    return;
  }

  if (job.kind == ReplacementJobKind::undo && job.learns && with_.store != nullptr &&
      !job.app.empty()) {
    const std::string_view learned = learnedOf(job);
    if (!with_.store->add(job.app, learned).failed()) {
      logging::vlog("Learned exception (Ctrl+Z): {} in {}", utf8::quote(learned),
                    utf8::quote(job.app));
    }
  }
}

void Corrections::runSelection(const ReplacementJob& job, std::uint64_t serial) {
  if (!job.app.empty() && job.app != with_.focus.frontmostApp()) {
    logging::metricQueueDrops.fetch_add(1);
    logging::vlog("skip_reason: app-changed");
    return;
  }
  if (job.generation == host_.contextGeneration()) {
    const std::function<bool()> abandoned = [this, serial] { return this->abandoned(serial); };
    with_.selection.convertSelection(abandoned);
    // A release may have let typing go on meanwhile.
    host_.selectionConverted();
    return;
  }
  logging::metricQueueDrops.fetch_add(1);
  logging::vlog("skip_reason: stale-generation");
}

void Corrections::stop(std::chrono::milliseconds timeout) {
  stopped_.store(true);
  jobs_.close();
  if (!started_.load()) return;
  std::unique_lock done(doneMu_);
  const auto finished = [this] { return done_; };
  if (timeout == std::chrono::milliseconds::max()) {
    doneCv_.wait(done, finished);
  } else if (!doneCv_.wait_for(done, timeout, finished)) {
    logging::log("replacement worker stop timed out");
  }
}

}  // namespace engine
}  // namespace tavo
