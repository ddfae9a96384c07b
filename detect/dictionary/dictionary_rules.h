// The dictionary rules: judge one finished word by the two word lists and
// the Russian morphology alone. This is the whole detection under
// -strict-detection, and the rules the detection layer asks for their
// verdict. A word typed on the English layout while Russian was meant
// (ghbdtn for привет), or on the Russian layout while English was meant
// (руддщ for hello), is reported wrong with the word that was meant. A
// trailing punctuation character that ended the word is reported apart from
// the conversion.
//
// The rules keep a small language context (the language decided last),
// which only one-letter words read. The user's custom words come first.
//
// Safe from any thread: checks run one at a time under the rules' own lock,
// under which they call only the word lists, the custom-word step and the
// log, nothing that could call back into the detection layer. The custom
// word set is swapped without that lock, so that publishing a new one never
// waits for a check.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "detect/check_result.h"
#include "detect/dictionary/custom_dict.h"
#include "detect/language.h"
#include "detect/text/word_forms.h"

namespace tavo::detect {
inline namespace lists {
class Dict;
}  // namespace lists
}  // namespace tavo::detect

namespace tavo::detect {
inline namespace dictionary {

class DictionaryRules {
 public:
  // Both dictionaries must outlive the rules.
  DictionaryRules(const Dict& ruDict, const Dict& enDict);

  DictionaryRules(const DictionaryRules&) = delete;
  DictionaryRules& operator=(const DictionaryRules&) = delete;

  // Judges one word as typed.
  CheckResult check(std::string_view word);
  // The same for a word whose code points (utf8::toCodePoints) the caller
  // has decoded already.
  CheckResult check(std::string_view word, std::u32string_view codePoints);
  // The same for a word whose forms the caller keeps (the detection layer):
  // the forms the rules read are computed once for both.
  CheckResult check(WordForms& forms);

  // Publishes a new custom word set; null or empty means none. A check that
  // is running keeps the set it started with.
  void setCustomWords(std::shared_ptr<const CustomWordSet> words);
  // The set in force now; null when none was published.
  std::shared_ptr<const CustomWordSet> customWords() const;
  // False when no set, or only an empty one, is in force: then the set need
  // not be fetched at all, which costs a lock of the standard library's.
  bool mayHaveCustomWords() const { return customPublished_.load(std::memory_order_acquire); }

  Language languageContext() const;

 private:
  // Each of these runs with mu_ held.
  CheckResult checkForms(WordForms& forms);
  CheckResult checkOneCodePoint(char32_t c);
  CheckResult checkLatin(WordForms& forms);
  CheckResult checkCyrillic(WordForms& forms);
  bool isEnglishWithTrailingPunct(WordForms& forms) const;
  void markLang(bool russian);

  const Dict& ruDict_;
  const Dict& enDict_;

  mutable std::mutex mu_;
  bool lastLangRu_ = false;
  bool initialized_ = false;
  // The forms of a word given as text, kept from check to check.
  WordForms forms_;

  // Read and replaced only through std::atomic_load and std::atomic_store.
  // (GCC 12's std::atomic<std::shared_ptr> ends a load with a relaxed
  // unlock, a race that ThreadSanitizer rightly reports.)
  std::shared_ptr<const CustomWordSet> custom_;
  // Whether the last set published had words; written after custom_.
  std::atomic<bool> customPublished_{false};
};

}  // namespace dictionary
}  // namespace tavo::detect
