// The corrections worker: one thread that performs queued corrections in
// order, each as one batch of synthetic input through the text-output
// interface. It owns the job queue, the thread, the job serials and the
// running job's commit or abandonment: a correction given up on (held input
// waited too long) is abandoned, and a job commits before it types, so that
// exactly one of the two types its swallowed ending key. A job runs only
// while its typing context is current and its program is still in front.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/clock.h"
#include "engine/job_queue.h"
#include "engine/replacement_job.h"

namespace tavo {

inline namespace learn {
class ExceptionStore;
class RollbackTracker;
}  // namespace learn

inline namespace engine {

class FocusFacts;
class SelectionConversion;
class TextOutput;
class UndoState;

class Corrections {
 public:
  static constexpr std::size_t kQueueCapacity = 8;

  // What the worker asks of the one who queues its jobs.
  class Host {
   public:
    virtual ~Host() = default;
    // The typing context's generation now (any thread).
    virtual std::uint64_t contextGeneration() const = 0;
    // The selection was converted: the text around the caret is another.
    virtual void selectionConverted() = 0;
    // A job is done: the input held back meanwhile may go.
    virtual void jobDone() = 0;
  };

  struct Collaborators {
    TextOutput& text;
    FocusFacts& focus;
    SelectionConversion& selection;
    UndoState& undo;
    ExceptionStore* store = nullptr;
    RollbackTracker* tracker = nullptr;
  };

  // The running job, as the held input's time-out sees it: none, or one
  // not given up on yet, started at startedAt.
  struct Running {
    bool running = false;
    TimePoint startedAt{};
  };

  Corrections(Collaborators with, ClockFn now, Host& host);
  // Joins the worker; stop() must have been called.
  ~Corrections();

  Corrections(const Corrections&) = delete;
  Corrections& operator=(const Corrections&) = delete;

  // Starts the worker thread, once.
  void start();
  // Stops accepting jobs and waits for the worker, at most the time-out
  // (max: without one). Safe to repeat.
  void stop(std::chrono::milliseconds timeout);
  // Joins the worker once it has stopped.
  void join();

  // Queues the job; never waits. false when stopped or full.
  bool push(ReplacementJob job);
  bool hasJobs() const { return !jobs_.empty(); }

  Running running() const;
  // Gives up on the running job and the queued ones. Answers the jobs
  // whose swallowed ending keys nobody typed yet, in order: the running
  // one first, unless it committed already.
  std::vector<ReplacementJob> abandonAll();
  // Types the ending key a job swallowed.
  void typeEnding(const ReplacementJob& job);

 private:
  void run();
  void runJob(const ReplacementJob& job, std::uint64_t serial);
  void runSelection(const ReplacementJob& job, std::uint64_t serial);
  bool abandoned(std::uint64_t serial) const { return abandonedSerial_.load() == serial; }
  // false when the job was abandoned; otherwise the job owns its ending key.
  bool commit(std::uint64_t serial);

  const Collaborators with_;
  const ClockFn now_;
  Host& host_;
  BoundedQueue<ReplacementJob> jobs_{kQueueCapacity};
  std::atomic<bool> started_{false};
  std::atomic<bool> stopped_{false};
  std::thread thread_;
  std::mutex doneMu_;
  std::condition_variable doneCv_;
  bool done_ = false;

  // The job the worker is running: its serial (0 = none), its start time,
  // and the ending key it swallowed, which a release types unless the job
  // has already gone on to type it itself (committed).
  mutable std::mutex jobMu_;
  std::uint64_t serial_ = 0;
  bool running_ = false;
  bool committed_ = false;
  TimePoint startedAt_{};
  ReplacementJob runningEnding_;
  std::atomic<std::uint64_t> abandonedSerial_{0};
};

}  // namespace engine
}  // namespace tavo
