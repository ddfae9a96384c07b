// The wrong-layout detector: judges one finished word at a time. A word
// typed on the English layout while Russian was meant (ghbdtn for привет),
// or on the Russian layout while English was meant (руддщ for hello), is
// reported wrong with the word that was meant. A trailing punctuation
// character that ended the word is reported apart from the conversion.
//
// The detector keeps a small language context (the language decided last),
// which only one-letter words read. The user's custom words come first.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "detect/check_result.h"
#include "detect/custom_dict.h"
#include "detect/language.h"

namespace tavo::detect {

class Dict;
class DetectionLayer;

class Detector {
 public:
  // Both dictionaries must outlive the detector.
  Detector(const Dict& ruDict, const Dict& enDict);
  ~Detector();

  Detector(const Detector&) = delete;
  Detector& operator=(const Detector&) = delete;

  // Judges one word as typed. Checks run one at a time.
  CheckResult CheckWithTrailingPunct(std::string_view word);

  // Forgets the trailing character of the last check (the typing context
  // was discarded). The language context stays.
  void ResetTransientContext();

  // Publishes a new custom word set; null or empty means none. A check that
  // is running keeps the set it started with.
  void SetCustomWords(std::shared_ptr<const CustomWordSet> words);

  Language languageContext() const;

  // Judges words through a second opinion around the dictionary rules
  // (detect/detection_layer.h) from now on; null judges by the dictionary
  // rules alone, as a new detector does. Set before the first check.
  void SetLayer(std::unique_ptr<DetectionLayer> layer);
  bool layered() const;

 private:
  // The layer runs the dictionary rules itself, with mu_ held.
  friend class DetectionLayer;

  struct Verdict {
    bool wrong = false;
    std::string converted;
  };

  // Each of these runs with mu_ held.
  Verdict check(std::string_view word);
  Verdict checkOneCodePoint(char32_t c);
  Verdict checkLatin(std::string_view word, std::u32string_view codePoints);
  Verdict checkCyrillic(std::string_view word);
  bool isEnglishWithTrailingPunct(std::string_view word, std::u32string_view codePoints) const;
  void markLang(bool russian);

  const Dict& ruDict_;
  const Dict& enDict_;

  mutable std::mutex mu_;
  bool lastLangRu_ = false;
  bool initialized_ = false;
  char32_t trailingPunct_ = 0;

  // Read and replaced only through std::atomic_load and std::atomic_store.
  // (GCC 12's std::atomic<std::shared_ptr> ends a load with a relaxed
  // unlock, a race that ThreadSanitizer rightly reports.)
  std::shared_ptr<const CustomWordSet> custom_;

  std::unique_ptr<DetectionLayer> layer_;
};

}  // namespace tavo::detect
