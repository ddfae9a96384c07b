// Arbitrary bytes through tavo-fix, with the default detection on the real
// word lists: the repair must never crash or hang, and it may only swap a
// character for another that the same key types on the other layout (or the
// same letter in the other case, when a Caps Lock slip is undone). Every
// other byte (spaces, digits, control characters, invalid UTF-8, any other
// script) passes through in its place. A fresh detector per input, so that a
// saved input reproduces its finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "detect/detector.h"
#include "detect/lists/dict.h"
#include "detect/rules/detection_layer.h"
#include "tests/fuzz/key_classes.h"
#include "tools/tavo_fix/text_fixer.h"
#include "unicode/utf8.h"

namespace {

using namespace tavo;

const detect::Dict& embeddedDict(std::string_view lang) {
  static const detect::Dict kRu = [] {
    Result<detect::Dict> loaded = detect::loadDict("ru");
    if (loaded.failed()) std::abort();
    return std::move(loaded.value);
  }();
  static const detect::Dict kEn = [] {
    Result<detect::Dict> loaded = detect::loadDict("en");
    if (loaded.failed()) std::abort();
    return std::move(loaded.value);
  }();
  return lang == "ru" ? kRu : kEn;
}

const detect::ModelEvidence& models() {
  static const detect::ModelEvidence kModels = [] {
    Result<detect::ModelEvidence> loaded = detect::loadModelEvidence();
    if (loaded.failed()) std::abort();
    return loaded.value;
  }();
  return kModels;
}

// A text's code points with the bytes behind each; an invalid byte is a
// unit of its own.
struct Unit {
  char32_t cp;
  std::string_view bytes;
};

std::vector<Unit> units(std::string_view text) {
  std::vector<Unit> result;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded decoded = utf8::decode(text, pos);
    result.push_back({decoded.cp, text.substr(pos, decoded.length)});
    pos += decoded.length;
  }
  return result;
}

bool isValid(const Unit& unit) {
  return unit.cp != 0xFFFD || unit.bytes == "\xEF\xBF\xBD";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const detect::Dict& ru = embeddedDict("ru");
  const detect::Dict& en = embeddedDict("en");
  detect::Detector detector(ru, en);
  detector.setLayer(std::make_unique<detect::DetectionLayer>(ru, en, models()));

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // tavo-fix reads its input in pieces; split it where the first byte says,
  // so that words also cross the seam between two calls.
  const std::size_t seam = size == 0 ? 0 : data[0] % (size + 1);
  fix::FixSettings settings;
  settings.minWordLength = size % 3;
  fix::TextFixer fixer(detector, settings);
  std::string out;
  fixer.type(input.substr(0, seam), out);
  fixer.type(input.substr(seam), out);
  fixer.endContext();

  const std::vector<Unit> before = units(input);
  const std::vector<Unit> after = units(out);
  if (before.size() != after.size()) std::abort();
  for (std::size_t i = 0; i < before.size(); ++i) {
    const Unit& typed = before[i];
    const Unit& shown = after[i];
    if (!isValid(typed) || fuzz::isInert(typed.cp)) {
      if (shown.bytes != typed.bytes) std::abort();
    } else if (!isValid(shown) || !fuzz::sameKey(typed.cp, shown.cp)) {
      std::abort();
    }
  }
  return 0;
}
