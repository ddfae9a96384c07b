/*
 * Makes word sets from text or from embedded bytes, and fills the key that typed words are looked
 * up by. Both ways of making a set end in viewDictImage, of whose result only the word table is
 * kept.
 */
#include "detect/lists/word_set.h"

#include <optional>
#include <utility>

#include "detect/lists/dict_image.h"
#include "detect/lists/embedded_files.h"
#include "detect/text/word_shape.h"
#include "layout/layout_conversion.h"

namespace tavo::detect {
inline namespace lists {

WordSet WordSet::fromText(std::string_view text, std::string_view what) {
  WordSet set;
  // "tech" compiles a list of no language: every line that is not empty or
  // a comment.
  Result<std::string> image = buildDictImage("tech", text, what);
  // words_ points into this string. Held on the heap, it stays at its address when the set is
  // moved, and copies of the set share it.
  set.ownedImage_ = std::make_shared<const std::string>(std::move(image.value));
  if (std::optional<DictImage> view = viewDictImage(*set.ownedImage_)) set.words_ = view->words;
  return set;
}

Result<WordSet> WordSet::builtIn(std::string_view name) {
  Result<WordSet> result;
  const std::string compiled = "dicts/" + std::string(name) + ".bin";
  const std::optional<std::string_view> bytes = embeddedFile(compiled);
  if (!bytes) {
    result.error =
        Error("open dicts/" + std::string(name) + ".txt: file does not exist", ErrorKind::notFound);
    return result;
  }
  const std::optional<DictImage> view = viewDictImage(*bytes);
  if (!view) {
    result.error = Error("read " + compiled + ": not a compiled word list");
    return result;
  }
  result.value.words_ = view->words;
  return result;
}

bool LatinKey::readLetters(std::u32string_view letters) {
  // The upper limit also keeps the writes below inside lower_.
  if (letters.empty() || letters.size() > kMaxLetters) return false;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const char32_t c = letters[i];
    if (!layout::isLatinLetter(c)) return false;
    lower_[i] = static_cast<char>(isUpperLatin(c) ? c - U'A' + U'a' : c);
  }
  // Set only once every letter has passed; it views the caller's text, which must outlive its use,
  // and gives lower() its length.
  letters_ = letters;
  return true;
}

}  // namespace lists
}  // namespace tavo::detect
