// Arbitrary key sequences typed through the engine into the simulated
// editor of the engine tests: letters of both layouts, punctuation, Enter,
// Backspace, Ctrl+Backspace, double Shift, undo, clicks, Alt+Tab, Escape,
// pausing and password fields. Whatever the engine corrects, it may only
// swap characters for what the same keys type on the other layout: the
// editor must end with every key typed, once, in order, and nothing erased
// that the user did not erase. Each step waits for the engine's worker, so
// a saved input replays the same way.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/key_event.h"
#include "tests/engine/simulated_editor.h"
#include "tests/fuzz/key_classes.h"
#include "unicode/utf8.h"

namespace {

using namespace tavo;

// The characters typed, one per byte value below the actions.
constexpr std::string_view kCharacters[] = {
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k",  "l", "m", "n", "o", "p", "q",  "r",
    "s", "t", "u", "v", "w", "x", "y", "z", "G", "H", "D",  "E", "W", "Q", " ", " ", " ",  " ",
    ",", ".", ";", "'", "[", "]", "`", "/", "?", "!", "\n", "-", "1", "7", "@", "#", "\"", ":",
    "<", ">", "{", "}", "~", "&", "$", "^", "№", "ё", "а",  "б", "в", "г", "д", "е", "ж",  "з",
    "и", "й", "к", "л", "м", "н", "о", "п", "р", "с", "т",  "у", "ф", "х", "ц", "ч", "ш",  "щ",
    "ъ", "ы", "ь", "э", "ю", "я", "П", "Р", "Ж", "Э", "Ё",  "Х", "é", "ß",
};
constexpr std::size_t kCharacterCount = std::size(kCharacters);

enum Action : std::uint8_t {
  backspace,
  wordBackspace,
  shiftTap,
  undo,
  click,
  altTab,
  escape,
  leftArrow,
  togglePause,
  toggleSecretField,
  count,
};

// The keys as the editor receives them when the engine does nothing.
class TypedText {
 public:
  void type(std::string_view text) {
    utf8::forEachCodePoint(text, [this](char32_t c) { text_.push_back(c); });
  }
  void backspace() {
    if (!text_.empty()) text_.pop_back();
  }
  void eraseWord() {
    while (!text_.empty() && text_.back() != U' ') text_.pop_back();
  }
  std::string text() const { return utf8::fromCodePoints(text_); }

 private:
  std::u32string text_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 512) return 0;
  testing::SimulatedEditor editor;
  editor.strictDetection = (data[0] & 1) == 0;
  editor.watchHeldInput = false;
  auto now = std::chrono::system_clock::time_point{} + std::chrono::hours(24);
  editor.clock = [&now] { return now; };
  editor.start();
  editor.setCustomWords("it\nok\n");

  TypedText typed;
  for (std::size_t i = 1; i < size; ++i) {
    const std::uint8_t byte = data[i];
    // The keys come 40 ms apart: fast typing, inside the double-Shift window.
    now += std::chrono::milliseconds(40);
    if (byte < kCharacterCount) {
      editor.typeText(kCharacters[byte]);
      typed.type(kCharacters[byte]);
    } else {
      switch (static_cast<Action>((byte - kCharacterCount) % count)) {
        case backspace:
          editor.backspace();
          typed.backspace();
          break;
        case wordBackspace:
          editor.press(keycode::kBackspace, keychar::kDelete, kMaskCtrl);
          typed.eraseWord();
          break;
        case shiftTap:
          editor.shiftTap();
          break;
        case undo:
          editor.ctrl(U'z');
          break;
        case click:
          editor.click();
          break;
        case altTab:
          editor.altTab();
          break;
        case escape:
          editor.press(keycode::kEscape, keychar::kEscape);
          break;
        case leftArrow:
          // The caret stays at the end in this editor; the engine only
          // learns that the typing context ended.
          editor.press(keycode::kLeftArrow, keychar::kFunctionKeyFirst + 2);
          break;
        case togglePause:
          editor.trayOn = !editor.trayOn.load();
          break;
        case toggleSecretField:
          editor.secretField = !editor.secretField.load();
          break;
        case count:
          break;
      }
    }
    editor.settle();
  }

  const std::string shown = editor.text();
  if (editor.overErased() != 0 || !fuzz::sameKeys(typed.text(), shown)) {
    std::fprintf(stderr, "typed: %s\nshown: %s\nerased past the start: %lld\n",
                 utf8::quote(typed.text()).c_str(), utf8::quote(shown).c_str(),
                 static_cast<long long>(editor.overErased()));
    std::abort();
  }
  return 0;
}
