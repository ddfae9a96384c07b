// The third-party libraries link and work in this build: natively they come
// from Debian's packages, on Windows they are cross-built from Debian's
// sources, and a broken cross build shows up here first rather than deep
// inside the settings or the detector.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <libstemmer.h>
#include <yaml-cpp/yaml.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace {

// The root node is const, so looking up a missing key yields an undefined node and cannot add the
// key to the mapping.
TEST(YamlCpp, ParsesMappingsListsAndUtf8) {
  const YAML::Node root = YAML::Load(
      "enabled: false\n"
      "min_word_length: 3\n"
      "excluded_apps:\n"
      "  - idea\n"
      "  - блокнот\n");
  EXPECT_FALSE(root["enabled"].as<bool>());
  EXPECT_EQ(root["min_word_length"].as<long long>(), 3);
  ASSERT_EQ(root["excluded_apps"].size(), 2u);
  EXPECT_EQ(root["excluded_apps"][1].as<std::string>(), "блокнот");
  EXPECT_FALSE(root["missing"].IsDefined());
}

TEST(YamlCpp, ReportsSyntaxErrorsAsExceptions) {
  EXPECT_THROW(YAML::Load("key: [unclosed"), YAML::ParserException);
}

TEST(YamlCpp, EmitsWhatItParses) {
  YAML::Emitter out;
  out << YAML::BeginMap << YAML::Key << "primary_language" << YAML::Value << "ru" << YAML::EndMap;
  // An emitter records errors in its state instead of throwing, so the state is checked before its
  // text is parsed again.
  ASSERT_TRUE(out.good());
  EXPECT_EQ(YAML::Load(out.c_str())["primary_language"].as<std::string>(), "ru");
}

TEST(NlohmannJson, RoundTripsUtf8Objects) {
  const auto doc = nlohmann::json::parse(R"({"app":"notepad","word":"ghbdtn","hits":2})");
  EXPECT_EQ(doc.at("word").get<std::string>(), "ghbdtn");
  EXPECT_EQ(doc.at("hits").get<int>(), 2);

  // The nested braces hold one pair whose first element is a string, which the library reads as an
  // object with one key and not as an array.
  const nlohmann::json cyrillic = {{"word", "привет"}};
  EXPECT_EQ(nlohmann::json::parse(cyrillic.dump()).at("word").get<std::string>(), "привет");
}

TEST(NlohmannJson, RejectsTruncatedInputWithoutThrowingWhenAsked) {
  // The null argument is the parser callback, unused here. With exceptions off, a syntax error is
  // reported through a discarded value.
  const auto doc = nlohmann::json::parse(R"({"app": )", nullptr, /*allow_exceptions=*/false);
  EXPECT_TRUE(doc.is_discarded());
}

TEST(Fmt, FormatsUtf8WithWidthsInCodePoints) {
  // "привет" is 6 code points but 12 bytes in UTF-8. Width 8 therefore adds two spaces; counting
  // bytes would add none.
  EXPECT_EQ(fmt::format("{:>4}|{:<8}|{}", 42, "привет", 3.5), "  42|привет  |3.5");
}

struct StemmerDeleter {
  void operator()(sb_stemmer* stemmer) const { sb_stemmer_delete(stemmer); }
};
using StemmerPtr = std::unique_ptr<sb_stemmer, StemmerDeleter>;

// The result points into a buffer owned by the stemmer and reused by its next call, so it is
// copied into a string at once. The length is in bytes, not letters. A null result, which
// libstemmer gives when out of memory, becomes an empty string.
std::string stem(sb_stemmer* stemmer, std::string_view word) {
  const sb_symbol* result = sb_stemmer_stem(
      stemmer, reinterpret_cast<const sb_symbol*>(word.data()), static_cast<int>(word.size()));
  if (result == nullptr) return {};
  return {reinterpret_cast<const char*>(result),
          static_cast<std::size_t>(sb_stemmer_length(stemmer))};
}

struct StemCase {
  const char* language;
  const char* word;
  const char* expected;
};

class Libstemmer : public ::testing::TestWithParam<StemCase> {};

TEST_P(Libstemmer, StemsUtf8Words) {
  const StemCase& c = GetParam();
  const StemmerPtr stemmer(sb_stemmer_new(c.language, "UTF_8"));
  // Stops the test here, since the stemmer is dereferenced on the next line.
  ASSERT_NE(stemmer, nullptr) << c.language;
  EXPECT_EQ(stem(stemmer.get(), c.word), c.expected);
}

INSTANTIATE_TEST_SUITE_P(RussianAndEnglish, Libstemmer,
                         ::testing::Values(StemCase{"russian", "книгами", "книг"},
                                           StemCase{"russian", "приветствую", "приветств"},
                                           StemCase{"english", "running", "run"},
                                           StemCase{"english", "generously", "generous"}));

// The library signals an unsupported language or encoding with a null pointer. Each pointer is
// wrapped so that a stemmer created unexpectedly would still be freed; unique_ptr does not call
// its deleter for null.
TEST(LibstemmerLanguages, UnknownLanguageOrEncodingGivesNoStemmer) {
  EXPECT_EQ(StemmerPtr(sb_stemmer_new("klingon", "UTF_8")), nullptr);
  EXPECT_EQ(StemmerPtr(sb_stemmer_new("russian", "UTF_16")), nullptr);
}

}  // namespace
