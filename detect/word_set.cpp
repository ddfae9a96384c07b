/*
 * Makes a word set out of a compiled list image, either compiled on the spot from text or embedded
 * in the program. Both ways end in viewDictImage, whose word table then answers the lookups.
 */
#include "detect/word_set.h"

#include <optional>
#include <utility>

#include "detect/dict_image.h"
#include "detect/embedded_files.h"

namespace tavo::detect {

WordSet WordSet::fromText(std::string_view text, std::string_view what) {
  WordSet set;
  // "tech" compiles a list of no language: every line that is not empty or
  // a comment.
  Result<std::string> image = buildDictImage("tech", text, what);
  // The image goes into shared storage before it is viewed, so the bytes the table reads stay at
  // one address and live as long as any copy of the set.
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

}  // namespace tavo::detect
