// What judging one finished word gives: whether it was typed on the wrong
// layout and, if so, the word meant with the punctuation that ended it.
#pragma once

#include <string>

namespace tavo::detect {

struct CheckResult {
  bool wrong = false;
  // The meant word; empty when not wrong. With a trailing character it
  // stands for the word without its last character.
  std::string converted;
  // The punctuation that follows converted, 0 when none.
  char32_t trailing = 0;
  // The word was typed with Caps Lock left on (hELLO): the correction also
  // switches Caps Lock off, so that the next words come out right.
  bool capsLockOn = false;
};

}  // namespace tavo::detect
