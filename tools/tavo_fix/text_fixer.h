// Text that is already typed, replayed through the typing engine's rules:
// what the screen would show had the text been typed with Tavo running.
// Characters go through the word buffer; a finished word passes the skip
// rules that need no application (minimum length and the context filter)
// and then the detector, and a word judged wrong is replaced exactly as the
// engine replaces it on screen. Everything else passes through byte for
// byte, invalid UTF-8 included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/buffer.h"
#include "settings/config.h"

namespace tavo {

namespace detect {
class Detector;
}

namespace fix {

struct FixSettings {
  std::int64_t minWordLength = 2;  // 0 or less: no length rule
  // Instead of the text, one line per finished word: the word, a tab, then
  // "fix " and its replacement, "keep", or "skip " and the reason.
  bool explain = false;
};

class TextFixer {
 public:
  // The detector's language context carries over from word to word; it must
  // outlive the fixer.
  TextFixer(detect::Detector& detector, const FixSettings& settings);

  TextFixer(const TextFixer&) = delete;
  TextFixer& operator=(const TextFixer&) = delete;

  // Types the text, appending the result to out. A correction erases the
  // word it replaces from the end of out, so the same out must be passed
  // until the typing context ends.
  void type(std::string_view text, std::string& out);

  // Ends the typing context, as Tab or Escape does: the word being typed
  // stays as typed and is never judged. Called at the end of each input.
  void endContext();

 private:
  bool judge(std::string_view word, char32_t boundary);
  // Appends to out what was typed since the last correction or key left out,
  // up to the key being typed: characters that reach the screen as typed go
  // out in runs, not one at a time.
  void emitPending();
  void eraseCodePoints(std::int64_t count);

  detect::Detector& detector_;
  settings::Config config_;
  const bool explain_;
  Buffer buffer_;
  // Valid only inside type().
  std::string* out_ = nullptr;
  std::string_view text_;
  std::size_t emittedTo_ = 0;  // text_ before this offset is in out
  // Where the character being typed starts and ends in text_.
  std::size_t keyStart_ = 0;
  std::size_t keyEnd_ = 0;
};

}  // namespace fix
}  // namespace tavo
