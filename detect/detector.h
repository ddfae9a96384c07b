// The wrong-layout detector that the typing engine and tavo-fix ask about
// each finished word: the dictionary rules (detect/dictionary/dictionary_rules.h), and
// in front of them, once given one, the detection layer
// (detect/rules/detection_layer.h), which then judges every word and asks the
// rules itself.
//
// Checks come from the typing thread and custom word sets from the watcher
// thread. The detector takes no lock of its own around a check: the layer
// holds its lock for a whole check and the rules take theirs inside it,
// always in that order; the custom word set and the layer are swapped
// atomically.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "detect/check_result.h"
#include "detect/dictionary/custom_dict.h"
#include "detect/dictionary/dictionary_rules.h"
#include "detect/language.h"
#include "detect/word_edges.h"
#include "layout/punctuation_conversion.h"

namespace tavo::detect {
inline namespace lists {
class Dict;
}  // namespace lists
}  // namespace tavo::detect

namespace tavo::detect {
inline namespace rules {
class DetectionLayer;
}  // namespace rules
}  // namespace tavo::detect

namespace tavo::detect {

class Detector {
 public:
  // Both dictionaries must outlive the detector.
  Detector(const Dict& ruDict, const Dict& enDict);
  ~Detector();

  Detector(const Detector&) = delete;
  Detector& operator=(const Detector&) = delete;

  // Judges one word as typed, with the characters around it when the
  // caller knows them (the dictionary rules alone never read them). Checks
  // run one at a time.
  CheckResult checkWithTrailingPunct(std::string_view word, WordEdges edges = {});

  // The word converted to the other layout as a correction converts a word
  // judged wrong, for a conversion the user asked for: the letters by the
  // layouts' tables and, with the layer, the punctuation keys through the
  // Windows layouts while the text shows its punctuation typed by the keys
  // (nfr& is так?). Always wrong; converted and trailing together have as
  // many code points as the word.
  CheckResult convertOnRequest(std::string_view word);

  // The typing context was discarded: the next word has no word before it.
  // The language context stays. Never waits for a check in progress.
  void resetTransientContext();

  // Publishes a new custom word set; null or empty means none. A check that
  // is running keeps the set it started with.
  void setCustomWords(std::shared_ptr<const CustomWordSet> words);

  // The language context of the dictionary rules.
  Language languageContext() const;

  // Judges words through a second opinion around the dictionary rules
  // (detect/rules/detection_layer.h) from now on; null judges by the dictionary
  // rules alone, as a new detector does. Set before the first check.
  void setLayer(std::unique_ptr<DetectionLayer> layer);
  bool layered() const;

  // The keys through which the layer converts the punctuation typed with a
  // word (the Russian layout installed); nothing without a layer, whose
  // rules type punctuation as they always did.
  void setPunctuationConversion(const layout::PunctuationConversion& keys);

 private:
  DictionaryRules rules_;
  // The layer in force, read once per check without a lock. A layer once
  // set lives as long as the detector, so that a check that read it before
  // a replacement finishes with it; layers are set once or twice in a
  // program's life.
  std::atomic<DetectionLayer*> layer_{nullptr};
  std::mutex layersMu_;
  std::vector<std::unique_ptr<DetectionLayer>> layers_;
};

}  // namespace tavo::detect
