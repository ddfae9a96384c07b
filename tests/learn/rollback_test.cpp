/*
 * Drives RollbackTracker through key events to check when a correction undone by hand is learned
 * as an exception. onConversion starts a watch in the erasing phase; one Backspace for each code
 * point of the replacement moves it to retyping, and typing the original word again finishes it.
 * The first finish in a known application leaves a candidate, and a second within seven days hands
 * the word to the ExceptionLearner. Time comes from a hand-moved monotonic clock, so the
 * ten-second watch and the seven-day window are tested without waiting.
 */
#include "learn/rollback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "learn_test_support.h"
#include "unicode/utf8.h"

namespace tavo {
inline namespace learn {

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeMonotonicClock;
using ::testing::IsEmpty;
using ::testing::Pair;

constexpr auto kDay = std::chrono::hours(24);

class FakeLearner : public ExceptionLearner {
 public:
  // Records the call before choosing the result, so a refused word is in added too.
  // StoreErrorLearnsNothingAndDropsTheCandidate counts on that to see that the learner was asked
  // exactly once.
  Error add(std::string_view app, std::string_view word) override {
    added.emplace_back(app, word);
    return failWith.empty() ? Error() : Error(failWith);
  }
  std::vector<std::pair<std::string, std::string>> added;
  // Empty means add succeeds; any other text becomes its error.
  std::string failWith;
};

class RollbackTest : public ::testing::Test {
 protected:
  RollbackObservation backspace() { return tracker_.observeKey(RollbackKeyKind::backspace, 0); }
  RollbackObservation backspaces(int n) {
    RollbackObservation last;
    for (int i = 0; i < n; ++i) last = backspace();
    return last;
  }
  // Types each code point; returns what the last one completed.
  RollbackObservation type(std::string_view text) {
    RollbackObservation last;
    utf8::forEachCodePoint(
        text, [&](char32_t c) { last = tracker_.observeKey(RollbackKeyKind::character, c); });
    return last;
  }
  // A correction of ghbdtn into "привет " (seven code points) taken back by hand.
  RollbackObservation rollBack(std::string_view app = "notepad", std::string_view word = "ghbdtn",
                               std::string_view replaced = "привет ") {
    // Code points, not bytes, set the number of Backspaces: "привет " is 7 of them but 13 bytes in
    // UTF-8.
    tracker_.onConversion(word, replaced, app);
    backspaces(static_cast<int>(utf8::countCodePoints(replaced)));
    return type(word);
  }

  FakeMonotonicClock clock_;
  FakeLearner learner_;
  // Declared last because it takes the address of learner_ and a function that reads clock_.
  // Members are built in this order and destroyed in reverse, so both outlive it.
  RollbackTracker tracker_{&learner_, clock_.fn()};
};

TEST_F(RollbackTest, SecondRollbackWithinSevenDaysLearnsTheWord) {
  tracker_.onConversion("ghbdtn", "привет ", "notepad");
  EXPECT_EQ(tracker_.phase(), RollbackPhase::erasing);
  backspaces(6);
  EXPECT_EQ(tracker_.phase(), RollbackPhase::erasing);
  backspace();
  EXPECT_EQ(tracker_.phase(), RollbackPhase::retyping);
  EXPECT_FALSE(type("ghbdt").finished);
  const RollbackObservation first = type("n");
  EXPECT_TRUE(first.finished);
  EXPECT_FALSE(first.learned);
  EXPECT_EQ(first.word, "ghbdtn");
  EXPECT_EQ(first.app, "notepad");
  EXPECT_EQ(tracker_.phase(), RollbackPhase::idle);
  EXPECT_EQ(tracker_.candidateCount(), 1u);
  EXPECT_THAT(learner_.added, IsEmpty());

  clock_.advance(7 * kDay);  // exactly seven days still counts
  const RollbackObservation second = rollBack();
  EXPECT_TRUE(second.finished);
  EXPECT_TRUE(second.learned);
  EXPECT_THAT(learner_.added, ElementsAre(Pair("notepad", "ghbdtn")));
  // Learning uses the candidate up, so a further rollback would start from nothing.
  EXPECT_EQ(tracker_.candidateCount(), 0u);
}

TEST_F(RollbackTest, SecondRollbackAfterSevenDaysStartsAgain) {
  EXPECT_FALSE(rollBack().learned);
  clock_.advance(7 * kDay + 1ms);
  // One millisecond past the window the old candidate no longer counts. This rollback takes its
  // place, so the count stays 1 and nothing is learned.
  const RollbackObservation late = rollBack();
  EXPECT_TRUE(late.finished);
  EXPECT_FALSE(late.learned);
  EXPECT_EQ(tracker_.candidateCount(), 1u);
  // The window now counts from the restarted candidate.
  clock_.advance(6 * kDay);
  // This is 13 days and 1 ms after the first rollback but 6 days after the late one, so it learns
  // only if the window was restarted.
  EXPECT_TRUE(rollBack().learned);
}

TEST_F(RollbackTest, CandidatesIgnoreLetterCaseOfWordAndApp) {
  EXPECT_FALSE(rollBack("Notepad", "Ghbdtn").learned);
  EXPECT_TRUE(rollBack("NOTEPAD", "GHBDTN").learned);
  // Matching candidates ignores case, but the learner gets the spelling of the second rollback.
  // Retyping itself is case-sensitive, as the RetypedInOtherCase row shows.
  EXPECT_THAT(learner_.added, ElementsAre(Pair("NOTEPAD", "GHBDTN")));
}

TEST_F(RollbackTest, CandidatesAreKeptPerApplication) {
  EXPECT_FALSE(rollBack("notepad").learned);
  EXPECT_FALSE(rollBack("code").learned);
  EXPECT_EQ(tracker_.candidateCount(), 2u);
}

TEST_F(RollbackTest, MultiByteTextIsCountedInCodePointsAndComparedByBytes) {
  // руддщ typed for hello: the replacement is five Latin letters, the word
  // is compared in UTF-8.
  tracker_.onConversion("руддщ", "hello", "notepad");
  backspaces(4);
  EXPECT_EQ(tracker_.phase(), RollbackPhase::erasing);
  backspace();
  EXPECT_EQ(tracker_.phase(), RollbackPhase::retyping);
  const RollbackObservation done = type("руддщ");
  EXPECT_TRUE(done.finished);
  EXPECT_EQ(done.word, "руддщ");
}

// A sequence of key events after a correction of ghbdtn into "привет ".
struct Step {
  enum Kind { bs, chars, brk, reset, elapse } kind;
  std::string text;  // chars: what is typed; bs: how many (as a number)
  std::chrono::milliseconds duration{0};
};

Step bs(int n) {
  // Step has one text member for both typed text and counts, so the number travels as text and the
  // Steps test turns it back with std::stoi.
  return {Step::bs, std::to_string(n)};
}
Step chars(std::string text) {
  return {Step::chars, std::move(text)};
}
Step brk() {
  return {Step::brk, ""};
}
Step reset() {
  return {Step::reset, ""};
}
Step wait(std::chrono::milliseconds d) {
  return {Step::elapse, "", d};
}

struct WatchCase {
  const char* name;
  std::vector<Step> steps;
  RollbackPhase phase;  // after the steps
  bool finished;        // whether the last step completed a rollback
};

class RollbackWatch : public RollbackTest, public ::testing::WithParamInterface<WatchCase> {};

TEST_P(RollbackWatch, Steps) {
  tracker_.onConversion("ghbdtn", "привет ", "notepad");
  // Reset and elapse steps leave this alone, so it holds the outcome of the last key step, and
  // finished is judged on that.
  RollbackObservation last;
  for (const Step& step : GetParam().steps) {
    switch (step.kind) {
      case Step::bs:
        last = backspaces(std::stoi(step.text));
        break;
      case Step::chars:
        last = type(step.text);
        break;
      case Step::brk:
        last = tracker_.observeKey(RollbackKeyKind::lineBreak, 0);
        break;
      case Step::reset:
        tracker_.reset();
        break;
      case Step::elapse:
        clock_.advance(step.duration);
        break;
    }
  }
  EXPECT_EQ(tracker_.phase(), GetParam().phase);
  EXPECT_EQ(last.finished, GetParam().finished);
  EXPECT_EQ(tracker_.candidateCount(), GetParam().finished ? 1u : 0u);
}

// Backspaces beyond the seventh are harmless until the first letter is retyped; after "gh" a
// single one ends the watch. "ghx" is no prefix of ghbdtn, so "bdtn" after it finds nothing to
// complete. The time limit includes its end: the last letter at exactly 10 s finishes, at 10 s and
// 1 ms it does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, RollbackWatch,
    ::testing::Values(
        WatchCase{"Completed", {bs(7), chars("ghbdtn")}, RollbackPhase::idle, true},
        WatchCase{
            "ProperPrefixKeepsWatching", {bs(7), chars("ghb")}, RollbackPhase::retyping, false},
        WatchCase{"RetypedInOtherCase", {bs(7), chars("GHBDTN")}, RollbackPhase::idle, false},
        WatchCase{
            "LeavesThePrefix", {bs(7), chars("ghx"), chars("bdtn")}, RollbackPhase::idle, false},
        WatchCase{
            "BackspaceWhileRetyping", {bs(7), chars("gh"), bs(1)}, RollbackPhase::idle, false},
        WatchCase{"ExtraBackspacesBeforeRetyping",
                  {bs(7), bs(3), chars("ghbdtn")},
                  RollbackPhase::idle,
                  true},
        WatchCase{"CharacterAfterThreeBackspaces", {bs(3), chars("g")}, RollbackPhase::idle, false},
        WatchCase{"CharacterBeforeAnyBackspace", {chars("g")}, RollbackPhase::idle, false},
        WatchCase{"ReturnWhileErasing", {bs(2), brk()}, RollbackPhase::idle, false},
        WatchCase{"ReturnWhileRetyping", {bs(7), chars("gh"), brk()}, RollbackPhase::idle, false},
        WatchCase{"Reset", {bs(7), chars("gh"), reset()}, RollbackPhase::idle, false},
        WatchCase{"ResetThenTypingDoesNothing",
                  {bs(7), reset(), chars("ghbdtn")},
                  RollbackPhase::idle,
                  false},
        // The watch lasts ten seconds from the correction.
        WatchCase{"JustInTime",
                  {bs(7), chars("ghbdt"), wait(10s), chars("n")},
                  RollbackPhase::idle,
                  true},
        WatchCase{"TooLate",
                  {bs(7), chars("ghbdt"), wait(10s + 1ms), chars("n")},
                  RollbackPhase::idle,
                  false},
        // An expired watch is cleared without looking at the event: this
        // seventh Backspace would otherwise start the retyping.
        WatchCase{"ExpiredBackspace", {bs(6), wait(10001ms), bs(1)}, RollbackPhase::idle, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(RollbackTest, NewCorrectionReplacesTheWatchedOne) {
  tracker_.onConversion("ghbdtn", "привет ", "notepad");
  backspaces(7);
  type("ghb");
  // Comes while the first watch is in retyping with "ghb" matched. Nothing of that may carry over:
  // the new watch needs 4 Backspaces for "тест" and then the whole of ntcn.
  tracker_.onConversion("ntcn", "тест", "code");
  EXPECT_EQ(tracker_.phase(), RollbackPhase::erasing);
  backspaces(4);
  const RollbackObservation done = type("ntcn");
  EXPECT_TRUE(done.finished);
  EXPECT_EQ(done.word, "ntcn");
  EXPECT_EQ(done.app, "code");
}

// With no word there is nothing to retype, and with no replacement nothing to erase, so the
// tracker stays idle and later typing completes nothing.
TEST_F(RollbackTest, CorrectionsWithoutWordOrReplacementAreNotWatched) {
  tracker_.onConversion("", "привет", "notepad");
  EXPECT_EQ(tracker_.phase(), RollbackPhase::idle);
  tracker_.onConversion("ghbdtn", "", "notepad");
  EXPECT_EQ(tracker_.phase(), RollbackPhase::idle);
  EXPECT_FALSE(type("ghbdtn").finished);
}

TEST_F(RollbackTest, AnUnknownApplicationCompletesButNeverRecordsOrLearns) {
  // Two rounds, because the second is the one that would learn if the first had left a candidate.
  for (int i = 0; i < 2; ++i) {
    const RollbackObservation done = rollBack("");
    EXPECT_TRUE(done.finished);
    EXPECT_FALSE(done.learned);
    EXPECT_EQ(done.app, "");
  }
  EXPECT_EQ(tracker_.candidateCount(), 0u);
  EXPECT_THAT(learner_.added, IsEmpty());
}

TEST_F(RollbackTest, WithoutStoreRollbacksAreCountedButNothingIsLearned) {
  RollbackTracker alone(nullptr, clock_.fn());
  for (int i = 0; i < 2; ++i) {
    alone.onConversion("ghbdtn", "привет ", "notepad");
    for (int b = 0; b < 7; ++b) alone.observeKey(RollbackKeyKind::backspace, 0);
    RollbackObservation done;
    utf8::forEachCodePoint(
        "ghbdtn", [&](char32_t c) { done = alone.observeKey(RollbackKeyKind::character, c); });
    EXPECT_TRUE(done.finished);
    EXPECT_FALSE(done.learned);
    // The second rollback still uses up the candidate although no learner is there to take the
    // word, so the count goes 1, then 0.
    EXPECT_EQ(alone.candidateCount(), i == 0 ? 1u : 0u);
  }
}

TEST_F(RollbackTest, StoreErrorLearnsNothingAndDropsTheCandidate) {
  learner_.failWith = "disk on fire";
  rollBack();
  const RollbackObservation second = rollBack();
  EXPECT_TRUE(second.finished);
  EXPECT_FALSE(second.learned);
  // A refused word isn't kept for another try: the candidate goes as it would on success.
  EXPECT_EQ(tracker_.candidateCount(), 0u);
  EXPECT_EQ(learner_.added.size(), 1u);
}

TEST_F(RollbackTest, At512CandidatesTheOldestGivesWay) {
  for (int i = 0; i < 512; ++i) {
    rollBack("notepad", testing::numbered("word", i));
    // Gives each candidate its own time, so word0 is plainly the oldest. The 512 steps add up to
    // 512 ms, far inside the seven-day window.
    clock_.advance(1ms);
  }
  EXPECT_EQ(tracker_.candidateCount(), 512u);
  rollBack("notepad", "newcomer");
  EXPECT_EQ(tracker_.candidateCount(), 512u);

  // word1 is still a candidate and learns; word0 was evicted and starts over.
  EXPECT_TRUE(rollBack("notepad", "word1").learned);
  EXPECT_FALSE(rollBack("notepad", "word0").learned);
  EXPECT_TRUE(rollBack("notepad", "newcomer").learned);
}

TEST_F(RollbackTest, LearnsIntoRealStore) {
  // Declared before the store, so the folder is removed only after the store is gone.
  testing::TempDir dir;
  ExceptionStore::Options options;
  options.folder = dir.path();
  auto opened = ExceptionStore::open(options);
  ASSERT_FALSE(opened.failed()) << opened.error.text();
  RollbackTracker tracker(opened.value.get(), clock_.fn());
  for (int i = 0; i < 2; ++i) {
    tracker.onConversion("ghbdtn", "привет ", "notepad");
    for (int b = 0; b < 7; ++b) tracker.observeKey(RollbackKeyKind::backspace, 0);
    utf8::forEachCodePoint("ghbdtn",
                           [&](char32_t c) { tracker.observeKey(RollbackKeyKind::character, c); });
  }
  EXPECT_TRUE(opened.value->isException("notepad", "ghbdtn"));
}

}  // namespace
}  // namespace learn
}  // namespace tavo
