// Recognises a correction taken back by hand: right after a word was
// replaced, the user erases the replacement with Backspace and types the
// word exactly as before. The first such rollback of a word in an
// application makes it a candidate, the second within seven days a learned
// exception.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "learn/exceptions.h"

namespace tavo {

inline namespace learn {

enum class RollbackPhase : int {
  idle = 0,      // no correction is being watched
  erasing = 1,   // a correction was just typed; Backspaces are counted
  retyping = 2,  // the replacement is erased; typed characters are compared
};

enum class RollbackKeyKind : int {
  character = 0,  // a character other than Return/Enter joined the word
  backspace = 1,  // a Backspace erased one character
  lineBreak = 2,  // Return or keypad Enter with no word pending
};

struct RollbackCandidate {
  std::int64_t count = 0;
  std::chrono::steady_clock::time_point firstSeen;
};

// What a key event completed. Everything is empty except at the moment a
// rollback is completed.
struct RollbackObservation {
  bool finished = false;  // a rollback was completed
  bool learned = false;   // and it made the word an exception
  std::string word;
  std::string app;
};

class RollbackTracker {
 public:
  using MonotonicClockFn = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr std::chrono::seconds kWatchFor{10};
  static constexpr std::chrono::seconds kCandidateWindow{7 * 24 * 3600};
  static constexpr std::size_t kMaxCandidates = 512;

  // store may be null: rollbacks are then counted but nothing is learned.
  explicit RollbackTracker(ExceptionLearner* store,
                           MonotonicClockFn now = std::chrono::steady_clock::now);

  RollbackTracker(const RollbackTracker&) = delete;
  RollbackTracker& operator=(const RollbackTracker&) = delete;

  // A correction replaced original by replaced in app; watched for 10 s.
  void onConversion(std::string_view original, std::string_view replaced, std::string_view app);
  // kind is a RollbackKeyKind; ch the typed character for RollbackKeyKind::character.
  RollbackObservation observeKey(RollbackKeyKind kind, char32_t ch);
  // Stops watching; the candidates stay.
  void reset();

  RollbackPhase phase() const;
  std::size_t candidateCount() const;

 private:
  void resetLocked();
  bool confirmRollback(std::string_view app, std::string_view word,
                       std::chrono::steady_clock::time_point now);
  void pruneOldestCandidate();
  void observeBackspaceLocked();
  RollbackObservation observeCharLocked(char32_t ch);

  mutable std::mutex mu_;
  ExceptionLearner* const store_;
  const MonotonicClockFn now_;

  RollbackPhase phase_ = RollbackPhase::idle;
  std::string original_;
  std::string replaced_;
  std::string app_;
  std::chrono::steady_clock::time_point expiresAt_;
  std::int64_t bsSeen_ = 0;
  std::string typedBack_;
  std::unordered_map<std::string, RollbackCandidate> candidates_;
};

}  // namespace learn
}  // namespace tavo
