// The images of the built-in lists, compiled at build time by
// tools/gen_dict_image.py, are what the program's own code makes of the
// lists' text: the same words, ranks and stems, byte for byte.
#include "detect/lists/dict_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "detect/lists/dict.h"
#include "detect/lists/embedded_files.h"
#include "detect/lists/embedded_list_texts.h"

namespace tavo::detect {
namespace {

// "name:lang,name:lang", the lists the build compiles.
std::vector<std::pair<std::string, std::string>> builtInLists() {
  std::vector<std::pair<std::string, std::string>> lists;
  std::string_view all = TAVO_WORD_LISTS;
  while (!all.empty()) {
    const std::size_t comma = all.find(',');
    const std::string_view entry = all.substr(0, comma);
    const std::size_t colon = entry.find(':');
    lists.emplace_back(std::string(entry.substr(0, colon)), std::string(entry.substr(colon + 1)));
    all = comma == std::string_view::npos ? std::string_view() : all.substr(comma + 1);
  }
  return lists;
}

TEST(DictImage, BuiltInImagesAreTheListsCompiledAgain) {
  const auto lists = builtInLists();
  ASSERT_FALSE(lists.empty());
  for (const auto& [name, lang] : lists) {
    const std::optional<std::string_view> text = embeddedListText("dicts/" + name + ".txt");
    const std::optional<std::string_view> image = embeddedFile("dicts/" + name + ".bin");
    ASSERT_TRUE(text && image) << name;
    const Result<std::string> fresh = buildDictImage(lang, *text, name);
    ASSERT_FALSE(fresh.failed()) << fresh.error.text();
    // Compared as a whole rather than with EXPECT_EQ, whose message would
    // print megabytes.
    EXPECT_TRUE(fresh.value == *image) << name << ": compiled image differs (" << fresh.value.size()
                                       << " bytes from the text, " << image->size() << " built in)";
  }
}

TEST(DictImage, ReadsBackWhatWasBuilt) {
  const Result<std::string> image = buildDictImage("ru", "дом\nДома\nкошка\nдом\nё\n", "list");
  ASSERT_FALSE(image.failed());
  const std::optional<DictImage> view = viewDictImage(image.value);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->words.size(), 4u);
  EXPECT_EQ(view->words.find("дома"), 2u);
  EXPECT_EQ(view->words.find("ё"), 5u);
  EXPECT_TRUE(view->stems.contains("кошк"));
  EXPECT_EQ(view->longestWord, 5u);
  EXPECT_EQ(view->longestStem, 4u);
}

// A list whose words outgrow what one table addresses ends with an error at
// the first line that does not fit, and keeps the words before it.
TEST(DictImage, WordsBeyondOneTableEndTheListWithAnError) {
  const std::string filler(60 * 1024, 'x');
  std::string text;
  const std::size_t lines = WordTableBuilder::kMaxKeyBytes / filler.size() + 2;
  for (std::size_t i = 0; i < lines; ++i) text += std::to_string(i) + filler + "\n";
  const Result<std::string> image = buildDictImage("tech", text, "huge list");
  ASSERT_TRUE(image.failed());
  EXPECT_THAT(image.error.text(), ::testing::HasSubstr("huge list"));
  const std::optional<DictImage> view = viewDictImage(image.value);
  ASSERT_TRUE(view);
  ASSERT_GT(view->words.size(), 0u);
  ASSERT_LT(view->words.size(), lines);
  EXPECT_TRUE(view->words.contains("0" + filler));
  const std::size_t last = view->words.size() - 1;
  EXPECT_EQ(view->words.find(std::to_string(last) + filler), last + 1);
  EXPECT_FALSE(view->words.contains(std::to_string(last + 1) + filler));
  EXPECT_THAT(image.error.text(), ::testing::HasSubstr("line " + std::to_string(last + 2)));
}

TEST(DictImage, OtherBytesAreNoImage) {
  const Result<std::string> image = buildDictImage("en", "house\n", "list");
  EXPECT_FALSE(viewDictImage(""));
  EXPECT_FALSE(viewDictImage("TAVOWL00" + image.value.substr(8)));
  EXPECT_FALSE(viewDictImage(std::string_view(image.value).substr(0, image.value.size() - 1)));
}

}  // namespace
}  // namespace tavo::detect
