// The cheap rules that leave a finished word alone before the wrong-layout
// detector judges it: too short, a number, path, address or identifier, a
// program correction is off in, a learned exception.
#pragma once

#include <string>
#include <string_view>

namespace tavo {

namespace settings {
struct Config;
}
inline namespace learn {
class ExceptionStore;
}  // namespace learn

inline namespace engine {

class FocusFacts;

struct SkipDecision {
  bool skip = false;
  std::string app;  // the program in front, when the rules asked for it
  std::string_view
      reason;  // "min-length", "context-filter", "excluded-app", "own-app", "exception"
};

// Looks like a number, path, address or identifier.
bool looksLikeContext(std::u32string_view word);
bool looksLikeContext(std::string_view word);
// looksLikeContext for a word about to be judged or converted. With
// layeredDetection a leading colon is the Ж key (:bpym is Жизнь), and the
// Russian quote's and full stop's keys around the word are its punctuation
// (@ghbdtn@/ is "привет".), not an address or a path; a word of letters and
// full stops (л.н.толстой) is left to the detector.
bool looksLikeContextToJudge(std::string_view word, bool layeredDetection);

// The rules that leave a finished word alone, cheapest first. focus may be
// null: no program in front is known. layeredDetection: the detector judges
// words beyond the dictionary rules (Detector::layered), which takes more
// one-letter words.
SkipDecision shouldSkipWordReasonWithFrontmost(const settings::Config& cfg, ExceptionStore* store,
                                               std::string_view word, FocusFacts* focus,
                                               bool layeredDetection = false);

}  // namespace engine
}  // namespace tavo
