#include "tools/tavo_fix/text_fixer.h"

#include "detect/detector.h"
#include "engine/key_event.h"
#include "engine/word_decisions.h"
#include "engine/word_replacement.h"
#include "unicode/utf8.h"

namespace tavo::fix {

namespace {

// Characters that end the typing context here. Besides the engine's own
// (Tab, Escape, the other control characters and the navigation keys'
// private-use characters), NUL and the backspace character: the engine lets
// those keys pass without touching the word, but in a file they are
// characters on the line, and a correction must never erase them.
bool endsTypingContext(char32_t c) {
  const auto key = static_cast<KeyChar>(c);
  return isContextEndingChar(key) || isControlChar(key) || c == 0 || c == 8;
}

}  // namespace

TextFixer::TextFixer(detect::Detector& detector, const FixSettings& settings)
    : detector_(detector), explain_(settings.explain) {
  config_.minWordLength = settings.minWordLength;
  config_.excludedApps.clear();
  buffer_.setShiftedLetterKeysStartWords(detector_.layered());
  buffer_.setCurlyApostrophesInWords(detector_.layered());
  buffer_.setSlashEndsWordAttached(detector_.layered());
}

void TextFixer::type(std::string_view text, std::string& out) {
  out_ = &out;
  text_ = text;
  emittedTo_ = 0;
  // Corrections change the length little: out grows once.
  if (!explain_) out.reserve(out.size() + text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Letters and digits only make the word longer: they go to the buffer
    // a run at a time. What follows a run is some other character.
    if (const std::size_t run = plainWordPrefixLength(text.substr(pos)); run != 0) {
      buffer_.addPlainWordText(text.substr(pos, run));
      pos += run;
      if (pos == text.size()) break;
    }
    const utf8::Decoded decoded = utf8::decode(text, pos);
    keyStart_ = pos;
    pos += decoded.length;
    keyEnd_ = pos;
    const char32_t c = decoded.cp;

    // A key that reaches the screen as typed just stays in the pending run.
    if (endsTypingContext(c)) {
      endContext();
    } else if (isEnterChar(static_cast<KeyChar>(c))) {
      // The Enter always reaches the screen: after the correction, if any.
      if (const Buffer::Finished finished = buffer_.finishWord(keychar::kLineFeed)) {
        judge(finished.word, keychar::kLineFeed);
      }
    } else if (const Buffer::Finished finished = buffer_.add(c);
               finished && judge(finished.word, c)) {
      emittedTo_ = pos;  // the correction typed the key where it belongs
    }
  }
  keyStart_ = text.size();
  emitPending();
  out_ = nullptr;
  text_ = {};
  emittedTo_ = keyStart_ = keyEnd_ = 0;
}

void TextFixer::endContext() {
  buffer_.clear();
  detector_.resetTransientContext();
}

// True when the word was replaced; the key that ended it has then been
// typed already where the engine's correction types it.
bool TextFixer::judge(std::string_view word, char32_t boundary) {
  const bool atEnter = boundary == keychar::kLineFeed;
  const SkipDecision skip =
      shouldSkipWordReasonWithFrontmost(config_, nullptr, word, nullptr, detector_.layered());
  if (skip.skip) {
    if (explain_) out_->append(word).append("\tskip ").append(skip.reason).append("\n");
    return false;
  }
  const detect::CheckResult verdict = detector_.checkWithTrailingPunct(
      word, {buffer_.charBeforeWord(), buffer_.charTwoBeforeWord(), boundary});
  if (!verdict.wrong) {
    if (explain_) out_->append(word).append("\tkeep\n");
    return false;
  }
  const WordReplacement replacement =
      atEnter ? replacementAtEnter(word, verdict) : replacementForWrongWord(word, verdict);
  if (explain_) {
    out_->append(word).append("\tfix ").append(replacement.text).append("\n");
    return true;
  }
  emitPending();
  eraseCodePoints(replacement.deleteChars);
  out_->append(replacement.text);
  // At Enter the caller types the Enter itself, as the worker posts it.
  if (!atEnter && replacement.typesBoundary) {
    out_->append(text_.substr(keyStart_, keyEnd_ - keyStart_));
  }
  return true;
}

void TextFixer::emitPending() {
  if (!explain_) out_->append(text_.substr(emittedTo_, keyStart_ - emittedTo_));
  emittedTo_ = keyStart_;
}

// The word on screen is the end of out and valid UTF-8: invalid bytes are
// never word characters.
void TextFixer::eraseCodePoints(std::int64_t count) {
  std::string& out = *out_;
  std::size_t end = out.size();  // out is cut here once the count is found
  for (; count > 0 && end > 0; --count) {
    --end;
    while (end > 0 && utf8::isContinuationByte(out[end])) --end;
  }
  out.resize(end);
}

}  // namespace tavo::fix
