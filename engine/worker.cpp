// The replacement worker: one thread that performs queued corrections in
// order, each as one batch of synthetic input, then replays the input held
// back meanwhile. A job runs only while its typing context is current and
// its application is still in front.
#include <exception>

#include "base/logging.h"
#include "base/metrics.h"
#include "detect/detector.h"
#include "engine/app.h"
#include "engine/injection.h"
#include "learn/exceptions.h"
#include "learn/rollback.h"
#include "unicode/utf8.h"

namespace tavo {

namespace {

std::string_view learnedOf(const ReplacementJob& job) {
  return job.learned.empty() ? std::string_view(job.word) : std::string_view(job.learned);
}

}  // namespace

void App::startReplacementWorker() {
  std::unique_lock lock(jobsMu_);
  if (jobs_ || stopped_.load()) return;
  jobs_ = std::make_unique<BoundedQueue<ReplacementJob>>(kQueueCapacity);
  workerThread_ = std::thread([this] { runReplacementWorker(); });
  if (watchHeldInput_) watchThread_ = std::thread([this] { runHeldInputWatch(); });
}

bool App::enqueueReplacement(ReplacementJob job) {
  std::shared_lock jobsLock(jobsMu_);
  if (stopped_.load() || !jobs_) {
    logging::metricQueueDrops.fetch_add(1);
    logging::vlog("skip_reason: worker-stopped");
    return false;
  }
  std::lock_guard defer(deferMu_);
  if (!jobs_->tryPush(std::move(job))) {
    logging::metricQueueDrops.fetch_add(1);
    logging::vlog("skip_reason: queue-full");
    return false;
  }
  // Busy in the same step as queueing: the very next key event is held back.
  busy_ = true;
  if (ops_.mouseGate) ops_.mouseGate(true);
  watchCv_.notify_one();
  return true;
}

bool App::queueHasJobs() {
  // Only the worker calls this; the queue exists for the worker's lifetime.
  return !jobs_->empty();
}

bool App::isBusy() const {
  std::lock_guard defer(deferMu_);
  return busy_;
}

void App::runReplacementWorker() {
  // The worker logs while it holds handleMu_, which the keyboard hook waits
  // for: its lines must not wait for the log's file either. Without the
  // queue they are written directly, which is no worse than before.
  (void)logging::queueLinesOfThisThread();
  BoundedQueue<ReplacementJob>* queue = nullptr;
  {
    std::shared_lock lock(jobsMu_);
    queue = jobs_.get();
  }
  while (queue->waitForItem()) {
    std::optional<ReplacementJob> job;
    std::uint64_t serial = 0;
    {
      // Taken and registered in one step, so that a release finds every job
      // either still queued or running.
      std::lock_guard defer(deferMu_);
      job = queue->tryPop();
      if (!job) continue;
      serial = ++jobSerial_;
      jobRunning_ = true;
      jobCommitted_ = false;
      jobStartedAt_ = clock();
      runningEnding_.kind = job->kind;
      runningEnding_.boundary = job->boundary;
      runningEnding_.keycode = job->keycode;
      runningEnding_.flags = job->flags;
    }
    try {
      runReplacementJob(*job, serial);
    } catch (const std::exception& e) {
      logging::log("PANIC in replacement worker: {}", e.what());
    } catch (...) {
      logging::log("PANIC in replacement worker");
    }
    {
      std::lock_guard defer(deferMu_);
      jobRunning_ = false;
    }
    replayDeferred();
  }
  {
    std::lock_guard lock(doneMu_);
    workerDone_ = true;
  }
  doneCv_.notify_all();
}

bool App::jobAbandoned(std::uint64_t serial) const {
  return abandonedSerial_.load() == serial;
}

bool App::commitJob(std::uint64_t serial) {
  std::lock_guard defer(deferMu_);
  if (jobAbandoned(serial)) return false;
  jobCommitted_ = true;
  return true;
}

void App::runReplacementJob(const ReplacementJob& job, std::uint64_t serial) {
  if (job.kind == ReplacementJobKind::jobSelection) {
    runSelectionJob(job, serial);
    return;
  }

  std::lock_guard inject(injectMu());
  if (!commitJob(serial)) {
    // The release delivered the held keys and this job's ending without it.
    logging::vlog("skip_reason: abandoned");
    return;
  }
  if (!job.app.empty() && job.app != frontmostApp()) {
    // The swallowed ending key is not retyped into another application.
    logging::metricQueueDrops.fetch_add(1);
    logging::vlog("skip_reason: app-changed");
    return;
  }
  InjectingScope injectingScope;

  if (job.generation != contextGen_.load()) {
    logging::metricQueueDrops.fetch_add(1);
    logging::vlog("skip_reason: stale-generation");
    if (job.kind == ReplacementJobKind::jobReplace && job.boundary != 0) synthesizeBoundary(job);
    return;
  }

  const Error err =
      ops_.replaceText ? ops_.replaceText(job.deleteChars, job.text) : errReplaceNotStarted();
  if (err.failed()) {
    // Nothing was sent: retype the swallowed key so the keystroke is not
    // lost. A batch that failed part-way is left alone, except for an
    // Enter, which ends a line whatever became of the word before it.
    const bool notStarted = err.is(ErrorKind::replaceNotStarted);
    if (job.kind == ReplacementJobKind::jobReplace && job.boundary != 0 &&
        (notStarted || job.boundary == keychar::kLineFeed)) {
      synthesizeBoundary(job);
    }
    return;
  }
  if (job.kind == ReplacementJobKind::jobReplace) logging::metricConversions.fetch_add(1);
  // Caps Lock as it was before the correction: the undo finds it switched
  // on again only when the correction itself switched it off.
  const bool capsLockSwitchedOff = job.capsLockOff && ops_.setCapsLock && ops_.setCapsLock(false);
  if (job.capsLockOn && ops_.setCapsLock) ops_.setCapsLock(true);

  // The user's Enter is owed whatever happened to the context meanwhile:
  // the word it ended is on screen, so the key goes after it.
  const bool atEnter =
      job.kind == ReplacementJobKind::jobReplace && job.boundary == keychar::kLineFeed;
  if (atEnter && ops_.sendEnter) ops_.sendEnter(job.keycode, job.flags);

  // The context was discarded while typing: remember nothing.
  if (job.generation != contextGen_.load()) return;

  if (job.kind == ReplacementJobKind::jobReplace) {
    if (atEnter) return;
    std::string tail;
    if (job.boundary != 0) {
      tail = utf8::encode(job.boundary);
      if (job.word.ends_with(tail)) tail.clear();
    }
    undo_.saveForApp(job.word, tail, job.text, job.app, job.learned, job.learns,
                     capsLockSwitchedOff);
    // The retyped word counts once its letters are back; the punctuation
    // after them is the user's next key, not part of what is learned.
    if (tracker_ != nullptr && job.learns) {
      tracker_->onConversion(learnedOf(job), job.text, job.app);
    }
    return;
  }

  if (job.kind == ReplacementJobKind::jobUndo && job.learns && store_ != nullptr &&
      !job.app.empty()) {
    const std::string_view learned = learnedOf(job);
    if (!store_->add(job.app, learned).failed()) {
      logging::vlog("Learned exception (Cmd+Z): {} in {}", utf8::quote(learned),
                    utf8::quote(job.app));
    }
  }
}

void App::runSelectionJob(const ReplacementJob& job, std::uint64_t serial) {
  if (!job.app.empty() && job.app != frontmostApp()) {
    logging::metricQueueDrops.fetch_add(1);
    logging::vlog("skip_reason: app-changed");
    return;
  }
  if (job.generation == contextGen_.load()) {
    if (ops_.convertSel) {
      const std::function<bool()> abandoned = [this, serial] { return jobAbandoned(serial); };
      ops_.convertSel(detector_, abandoned);
    }
    // A release may have let typing go on meanwhile.
    std::lock_guard handle(handleMu_);
    invalidateContext();
    return;
  }
  logging::metricQueueDrops.fetch_add(1);
  logging::vlog("skip_reason: stale-generation");
}

void App::synthesizeBoundary(const ReplacementJob& job) {
  if (job.boundary == keychar::kLineFeed) {
    if (ops_.sendEnter) ops_.sendEnter(job.keycode, job.flags);
  } else if (ops_.sendChar) {
    ops_.sendChar(job.boundary);
  }
}

void App::stopWorker(std::chrono::milliseconds timeout) {
  bool expected = false;
  if (stopped_.compare_exchange_strong(expected, true)) {
    std::unique_lock lock(jobsMu_);
    if (jobs_) jobs_->close();
  }
  {
    std::shared_lock lock(jobsMu_);
    if (!jobs_) return;
  }
  {
    std::unique_lock done(doneMu_);
    const auto finished = [this] { return workerDone_; };
    if (timeout == std::chrono::milliseconds::max()) {
      doneCv_.wait(done, finished);
    } else if (!doneCv_.wait_for(done, timeout, finished)) {
      logging::log("replacement worker stop timed out");
    }
  }
  // The watch keeps releasing held input while the last jobs run.
  {
    std::lock_guard defer(deferMu_);
    watchStop_ = true;
  }
  watchCv_.notify_all();
}

}  // namespace tavo
