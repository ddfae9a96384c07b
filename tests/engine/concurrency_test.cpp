// Fast typing against a worker that takes its time must end with the same
// text as slow typing: no keystroke lost, duplicated or reordered, and only
// whole words corrected. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "detect/keymap.h"
#include "simulated_editor.h"

namespace tavo {
namespace {

using testing::SimulatedEditor;

enum class Action { text, backspace, click };

struct Step {
  Action action = Action::text;
  std::string text;  // for Action::text: characters, \n presses Return
};

// Wrong-layout and correct words, none of whose conversion changes a key
// that does not carry a letter, so the typed key sequence can be recovered
// from any final text.
constexpr const char* kVocabulary[] = {"ghbdtn", "vbh", "ntrcn", "руддщ", "цщкдв", "hello",
                                       "мир",    "ok",  "ltkf",  "lfd",   "world", "текст"};
constexpr const char* kSeparators[] = {" ", " ", " ", "\n", ", ", "! "};

std::vector<Step> randomSequence(std::mt19937& rng, int words, bool withClicks) {
  std::vector<Step> steps;
  auto pick = [&](auto& array) {
    return array[std::uniform_int_distribution<std::size_t>(0, std::size(array) - 1)(rng)];
  };
  std::uniform_int_distribution<int> percent(0, 99);
  for (int i = 0; i < words; ++i) {
    steps.push_back({Action::text, pick(kVocabulary)});
    if (percent(rng) < 10) steps.push_back({Action::backspace, {}});
    if (withClicks && percent(rng) < 10) steps.push_back({Action::click, {}});
    steps.push_back({Action::text, pick(kSeparators)});
  }
  return steps;
}

void play(SimulatedEditor& ed, const std::vector<Step>& steps, bool slowly) {
  for (const Step& s : steps) {
    switch (s.action) {
      case Action::text:
        if (!slowly) {
          ed.typeText(s.text);
          break;
        }
        utf8::forEachCodePoint(s.text, [&](char32_t c) {
          ed.typeText(utf8::encode(c));
          ed.settle();
        });
        break;
      case Action::backspace:
        ed.backspace();
        break;
      case Action::click:
        ed.click();
        break;
    }
    if (slowly) ed.settle();
  }
  ed.settle();
}

// The keys behind a text: Cyrillic letters back to their QWERTY keys.
std::string keysOf(std::string_view text) {
  return keymap::russianToQwerty(text);
}

class RandomTyping : public ::testing::TestWithParam<int> {};

TEST_P(RandomTyping, FastTypingEndsLikeSlowTyping) {
  const int seed = GetParam();
  std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
  const std::vector<Step> steps = randomSequence(rng, 60, /*withClicks=*/false);

  SimulatedEditor slow;
  slow.start();
  play(slow, steps, true);

  SimulatedEditor fast;
  std::mt19937 delays(static_cast<std::mt19937::result_type>(seed * 7919));
  std::mutex delayMu;
  fast.beforeReplace = [&] {
    int us = 0;
    {
      std::lock_guard lock(delayMu);
      us = std::uniform_int_distribution<int>(0, 400)(delays);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(us));
  };
  // Typing at machine speed outruns the bound on held events, past which
  // words are delivered uncorrected; this test compares corrections.
  fast.heldInputLimit = std::numeric_limits<std::size_t>::max();
  fast.start();
  std::thread hook([&] { play(fast, steps, false); });
  hook.join();

  EXPECT_EQ(fast.text(), slow.text()) << "seed " << seed;
  EXPECT_EQ(fast.overErased(), 0);
}

TEST_P(RandomTyping, ClicksNeverLoseOrReorderKeys) {
  // After a click the caret may be anywhere, so keys held back behind a
  // click are delivered as typed rather than corrected: the texts may differ
  // in which words were converted, never in the keys behind them.
  const int seed = GetParam();
  std::mt19937 rng(static_cast<std::mt19937::result_type>(seed + 1000));
  const std::vector<Step> steps = randomSequence(rng, 60, /*withClicks=*/true);

  SimulatedEditor slow;
  slow.start();
  play(slow, steps, true);

  SimulatedEditor fast;
  fast.beforeReplace = [] { std::this_thread::sleep_for(std::chrono::microseconds(300)); };
  fast.start();
  std::thread hook([&] { play(fast, steps, false); });
  hook.join();

  EXPECT_EQ(keysOf(fast.text()), keysOf(slow.text())) << "seed " << seed;
  EXPECT_EQ(fast.overErased(), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomTyping, ::testing::Range(1, 26));

}  // namespace
}  // namespace tavo
