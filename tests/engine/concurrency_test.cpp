// Fast typing against a worker that takes its time must end with the same
// text as slow typing: no keystroke lost, duplicated or reordered, and only
// whole words corrected. Run under ThreadSanitizer in CI, with and without
// the detection layer, a word of the user's own dictionary, Enter, Alt+Tab
// and clicks in the mix.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "layout/layout_conversion.h"
#include "simulated_editor.h"

namespace tavo {
inline namespace engine {

namespace {

using testing::SimulatedEditor;

enum class Action { text, backspace, click, altTab };

struct Step {
  Action action = Action::text;
  std::string text;  // for Action::text: characters, \n presses Return
};

// Wrong-layout and correct words, none of whose conversion changes a key
// that does not carry a letter, so the typed key sequence can be recovered
// from any final text.
// ше is the user's own word "it" typed on the Russian layout.
constexpr const char* kVocabulary[] = {"ghbdtn", "vbh",  "ntrcn", "руддщ", "цщкдв", "hello", "мир",
                                       "ok",     "ltkf", "lfd",   "world", "текст", "ше"};
constexpr std::string_view kCustomWords = "it\n";
constexpr const char* kSeparators[] = {" ", " ", " ", "\n", ", ", "! ", ".! "};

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
    if (percent(rng) < 8) steps.push_back({Action::altTab, {}});
  }
  return steps;
}

// The text the keys of the steps type, every key once, as typed.
std::string typedText(const std::vector<Step>& steps) {
  std::u32string text;
  for (const Step& s : steps) {
    if (s.action == Action::text) text += utf8::toCodePoints(s.text);
    if (s.action == Action::backspace && !text.empty()) text.pop_back();
  }
  return utf8::fromCodePoints(text);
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
      case Action::altTab:
        ed.altTab();
        break;
    }
    if (slowly) ed.settle();
  }
  ed.settle();
}

// The keys behind a text: Cyrillic letters back to their QWERTY keys. A
// punctuation mark does not tell which layout typed it, and a corrected word
// takes its marks by their keys (the Russian comma is the US question mark's
// key, whose Russian mark is the US ampersand's), so the marks that share
// keys across the two layouts stand for one another.
std::string keysOf(std::string_view text) {
  std::string keys = layout::kEnglishRussian.toEnglish(text);
  for (char& c : keys) {
    if (c == '?' || c == '&') c = ',';
    if (c == '/' || c == '|') c = '.';
  }
  return keys;
}

// seed, detection layer on
class RandomTyping : public ::testing::TestWithParam<std::tuple<int, bool>> {
 protected:
  void startEditor(SimulatedEditor& ed) {
    ed.strictDetection = !std::get<1>(GetParam());
    ed.start();
    ed.setCustomWords(kCustomWords);
  }
};

TEST_P(RandomTyping, FastTypingEndsLikeSlowTyping) {
  const int seed = std::get<0>(GetParam());
  std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
  const std::vector<Step> steps = randomSequence(rng, 60, /*withClicks=*/false);

  SimulatedEditor slow;
  startEditor(slow);
  play(slow, steps, true);
  EXPECT_EQ(keysOf(slow.text()), keysOf(typedText(steps))) << "seed " << seed;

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
  // Typing at machine speed outruns the bound on held events, and a loaded
  // machine the bound on held time, past which words are delivered
  // uncorrected; this test compares corrections.
  fast.heldInputLimit = std::numeric_limits<std::size_t>::max();
  fast.watchHeldInput = false;
  startEditor(fast);
  std::thread hook([&] { play(fast, steps, false); });
  hook.join();

  EXPECT_EQ(fast.text(), slow.text()) << "seed " << seed;
  EXPECT_EQ(fast.overErased(), 0);
}

TEST_P(RandomTyping, ClicksNeverLoseOrReorderKeys) {
  // After a click the caret may be anywhere, so keys held back behind a
  // click are delivered as typed rather than corrected: the texts may differ
  // in which words were converted, never in the keys behind them.
  const int seed = std::get<0>(GetParam());
  std::mt19937 rng(static_cast<std::mt19937::result_type>(seed + 1000));
  const std::vector<Step> steps = randomSequence(rng, 60, /*withClicks=*/true);

  SimulatedEditor fast;
  fast.beforeReplace = [] { std::this_thread::sleep_for(std::chrono::microseconds(300)); };
  startEditor(fast);
  std::thread hook([&] { play(fast, steps, false); });
  hook.join();

  EXPECT_EQ(keysOf(fast.text()), keysOf(typedText(steps))) << "seed " << seed;
  EXPECT_EQ(fast.overErased(), 0);
}

// The typing core is entered by one thread at a time: a context ended from
// another thread (a program switch, the hooks reinstalled) lands between two
// keys, never inside one, and loses or changes nothing that was typed.
TEST(ContextEnds, FromAnotherThreadLandBetweenKeys) {
  SimulatedEditor ed;
  ed.start();
  std::atomic<bool> typing{true};
  std::thread switcher([&] {
    while (typing.load()) ed.engine->invalidateContext();
  });
  std::string typed;
  for (int i = 0; i < 300; ++i) {
    const std::string word = std::to_string(1000 + i) + " ";
    ed.typeText(word);
    typed += word;
  }
  typing.store(false);
  switcher.join();
  ed.settle();
  EXPECT_EQ(ed.text(), typed);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomTyping,
                         ::testing::Combine(::testing::Range(1, 26), ::testing::Bool()));

}  // namespace
}  // namespace engine
}  // namespace tavo
