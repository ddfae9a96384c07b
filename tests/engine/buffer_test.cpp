#include "engine/buffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "layout/layout_conversion.h"
#include "unicode/utf8.h"

namespace tavo {

inline namespace engine {

// The room the word is kept in, past its end too.
class BufferTestAccess {
 public:
  static std::string room(const Buffer& buffer) {
    return std::string(buffer.word_.data(), buffer.word_.capacity());
  }
};

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// Records every finished word with its boundary.
class BufferTest : public ::testing::Test {
 protected:
  std::vector<std::pair<std::string, char32_t>> words_;
  Buffer buf_;

  // Feeds one character; whether it finished a word.
  bool add(char32_t c) { return note(buf_.add(c), c); }
  bool finish(char32_t boundary) { return note(buf_.finishWord(boundary), boundary); }
  bool note(Buffer::Finished finished, char32_t boundary) {
    if (finished) words_.emplace_back(std::string(finished.word), boundary);
    return static_cast<bool>(finished);
  }

  // Types each code point of text; returns whether each finished a word.
  std::vector<bool> type(std::string_view text) {
    std::vector<bool> results;
    utf8::forEachCodePoint(text, [&](char32_t c) { results.push_back(add(c)); });
    return results;
  }
};

// What was typed does not stay in the buffer's room once it is cleared (as
// in a password field): neither the word, nor what a Backspace took off its
// end, nor the rest of a longer word handed out before.
TEST_F(BufferTest, ClearingLeavesNoTypedByteInTheRoom) {
  const auto expectEmptyRoom = [this] {
    const std::string room = BufferTestAccess::room(buf_);
    EXPECT_EQ(room.find_first_not_of('\0'), std::string::npos) << room;
  };
  type("gfhjkm123");
  for (int i = 0; i < 3; ++i) buf_.backspace();
  buf_.clear();
  expectEmptyRoom();

  type("cjdctvlkbyyjtckjdjgfhjkz ");  // handed out, then a shorter one
  type("gfhjkm");
  buf_.clear();
  expectEmptyRoom();

  // A word longer than the reserved room.
  type(std::string(300, 'q'));
  buf_.clear();
  expectEmptyRoom();
}

TEST_F(BufferTest, SpaceFinishesTheWordOnce) {
  type("ghbdtn ");
  EXPECT_THAT(words_, ElementsAre(Pair("ghbdtn", U' ')));
  EXPECT_EQ(buf_.currentWord(), "");
}

TEST_F(BufferTest, KeptPunctuationStaysAttachedToTheWord) {
  type("ghbdtn!");
  type("ok?");
  EXPECT_THAT(words_, ElementsAre(Pair("ghbdtn!", U'!'), Pair("ok?", U'?')));
  EXPECT_EQ(buf_.currentWord(), "");
}

TEST_F(BufferTest, ShiftedLetterKeysStartWordsOnlyWhenAsked) {
  // Off: " ends the word before it and starts nothing.
  type("\"nj :bpym ");
  EXPECT_THAT(words_, ElementsAre(Pair("nj", U' '), Pair("bpym", U' ')));

  words_.clear();
  buf_.setShiftedLetterKeysStartWords(true);
  // On: such a key starts a word, and still ends one (the closing quote).
  type("\"nj <ju, \"hello\" ~ a:b ");
  EXPECT_THAT(words_, ElementsAre(Pair("\"nj", U' '), Pair("<ju,", U' '), Pair("\"hello", U'"'),
                                  Pair("~", U' '), Pair("a", U':'), Pair("b", U' ')));
  EXPECT_TRUE(layout::kEnglishRussian.isShiftedLetterKey(U'~'));
  EXPECT_FALSE(layout::kEnglishRussian.isShiftedLetterKey(U'!'));
  EXPECT_FALSE(layout::kEnglishRussian.isShiftedLetterKey(U','));
}

TEST_F(BufferTest, CurlyApostropheStaysInLatinWordsOnlyWhenAsked) {
  type("don’t ");
  EXPECT_THAT(words_, ElementsAre(Pair("don", U'’'), Pair("t", U' ')));

  words_.clear();
  buf_.setCurlyApostrophesInWords(true);
  // Only after a Latin letter: an opening quote and a Cyrillic word still
  // end at it.
  type("don’t dogs’ ’tis п’ять ");
  EXPECT_THAT(words_, ElementsAre(Pair("don’t", U' '), Pair("dogs’", U' '), Pair("tis", U' '),
                                  Pair("п", U'’'), Pair("ять", U' ')));
}

TEST_F(BufferTest, SlashEndsWordsAttachedOnlyWhenAsked) {
  // Off: the slash ends the word and stays out.
  type("ghbdtn/ and/or ");
  EXPECT_THAT(words_, ElementsAre(Pair("ghbdtn", U'/'), Pair("and", U'/'), Pair("or", U' ')));

  words_.clear();
  buf_.setSlashEndsWordAttached(true);
  // On: it stays at the end of the word it ends, and a path still splits
  // where it did; a slash into an empty buffer finishes nothing.
  type("ghbdtn/ and/or /usr/ ");
  EXPECT_THAT(words_, ElementsAre(Pair("ghbdtn/", U'/'), Pair("and/", U'/'), Pair("or", U' '),
                                  Pair("usr/", U'/')));
}

TEST_F(BufferTest, BoundaryIntoAnEmptyBufferFinishesNothing) {
  EXPECT_THAT(type(" !?\n"), ElementsAre(false, false, false, false));
  EXPECT_THAT(words_, IsEmpty());
}

TEST_F(BufferTest, SplitsWordsAtBoundariesOnly) {
  // Comma, semicolon and the other layout keys carry Russian letters and so
  // belong to the word; shifted digit symbols with a Russian counterpart too.
  type("f,f j; e-mail abc123 Ёлка ї\u00A0x@y#z a(b)c \"q\" 1/2 x_y ");
  EXPECT_THAT(
      words_,
      ElementsAre(Pair("f,f", U' '), Pair("j;", U' '), Pair("e", U'-'), Pair("mail", U' '),
                  Pair("abc123", U' '), Pair("Ёлка", U' '), Pair("ї", 0xA0), Pair("x@y#z", U' '),
                  Pair("a", U'('), Pair("b", U')'), Pair("c", U' '), Pair("q", U'"'),
                  Pair("1", U'/'), Pair("2", U' '), Pair("x", U'_'), Pair("y", U' ')));
}

TEST_F(BufferTest, AddAnswersOnlyTheWordItFinished) {
  EXPECT_THAT(type("ab "), ElementsAre(false, false, true));
  EXPECT_THAT(type("ab."), ElementsAre(false, false, false));  // '.' is a letter key
  EXPECT_THAT(type(" "), ElementsAre(true));
  EXPECT_THAT(words_, ElementsAre(Pair("ab", U' '), Pair("ab.", U' ')));
}

TEST_F(BufferTest, FinishWordAnswersThePendingWord) {
  type("vbh");
  EXPECT_TRUE(finish(U'\n'));
  type("f,f");
  EXPECT_TRUE(finish(U'\n'));

  // Nothing pending: no word, and the answer says so.
  const Buffer::Finished none = buf_.finishWord(U'\n');
  EXPECT_FALSE(none);
  EXPECT_EQ(none.word, "");

  EXPECT_THAT(words_, ElementsAre(Pair("vbh", U'\n'), Pair("f,f", U'\n')));
  EXPECT_EQ(buf_.currentWord(), "");
}

TEST_F(BufferTest, BackspaceRemovesTheLastCodePoint) {
  buf_.backspace();  // empty: nothing happens
  EXPECT_EQ(buf_.currentWord(), "");
  type("abё");
  buf_.backspace();
  EXPECT_EQ(buf_.currentWord(), "ab");
  buf_.backspace();
  buf_.backspace();
  buf_.backspace();
  EXPECT_EQ(buf_.currentWord(), "");
}

TEST_F(BufferTest, CurrentWordKeepsFinishWordEmpties) {
  type("слово");
  EXPECT_EQ(buf_.currentWord(), "слово");
  EXPECT_EQ(buf_.currentWord(), "слово");
  EXPECT_TRUE(finish(U'\n'));
  EXPECT_EQ(buf_.currentWord(), "");
  EXPECT_FALSE(finish(U'\n'));
  type("x");
  buf_.clear();
  EXPECT_EQ(buf_.currentWord(), "");
  EXPECT_THAT(words_, ElementsAre(std::pair<std::string, char32_t>{"слово", U'\n'}));
}

TEST_F(BufferTest, LongWordsStayWhole) {
  const std::string longWord(200, 'q');
  type(longWord);
  type(" ");
  EXPECT_THAT(words_, ElementsAre(Pair(longWord, U' ')));
}

// The word comes out whole whatever its length and whatever the
// length of its characters: words that fill the buffer's reserved room and
// words that outgrow it.
TEST_F(BufferTest, WordsAroundTheReservedRoomComeOutWhole) {
  const std::u32string pieces[] = {U"a", U"ж", U"\u4E2D", U"\U00020000", U"aж\u4E2D\U00020000"};
  for (const std::u32string& piece : pieces) {
    for (const std::size_t bytes : {Buffer::kReservedBytes - 1, Buffer::kReservedBytes,
                                    Buffer::kReservedBytes + 1, 3 * Buffer::kReservedBytes}) {
      std::u32string word;
      while (utf8::fromCodePoints(word).size() < bytes) word += piece[word.size() % piece.size()];
      words_.clear();
      for (const char32_t c : word) add(c);
      EXPECT_EQ(buf_.currentWord(), utf8::fromCodePoints(word));
      add(U' ');
      EXPECT_THAT(words_, ElementsAre(Pair(utf8::fromCodePoints(word), U' ')))
          << "at least " << bytes << " bytes";
    }
  }
}

// Letters and digits fed a run at a time leave the buffer exactly as the
// same characters added one by one: the word, the characters before it and
// what a backspace brings back.
TEST(BufferRuns, PlainWordCharactersInRunsActAsSingleKeys) {
  struct Case {
    const char* why;
    std::vector<std::u32string> steps;  // a run of plain word characters, or one other key
  };
  const Case cases[] = {
      {"a word in one run", {U"привет", U" "}},
      {"a run continues a word", {U"ab", U"cd", U" "}},
      {"one-character runs", {U"x", U"-", U"y", U"z", U"."}},
      {"runs after other keys", {U"(", U"Ёлка2", U")", U"ёж", U" ", U"a", U"!"}},
      {"a run after a finished word", {U"ab", U",", U"c", U"de", U" "}},
      {"backspaces into a run", {U"ab", U" ", U"cde", U"\b", U"\b", U"\b", U"f", U" "}},
      {"the context ends between runs", {U"ab", U"\x1b", U"cd", U" "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::u32string> seen[2];  // per buffer: before that, before, word, boundary
    Buffer single;
    Buffer runs;
    const auto record = [&seen](int which, const Buffer& self, Buffer::Finished finished,
                                char32_t boundary) {
      if (!finished) return;
      std::u32string entry{self.charTwoBeforeWord(), self.charBeforeWord(), boundary};
      entry += utf8::toCodePoints(finished.word);
      seen[which].push_back(entry);
    };
    for (const std::u32string& step : c.steps) {
      if (step == U"\b") {
        single.backspace();
        runs.backspace();
      } else if (step == U"\x1b") {
        single.clear();
        runs.clear();
      } else if (isPlainWordChar(step[0])) {
        for (const char32_t ch : step) record(0, single, single.add(ch), ch);
        runs.addPlainWordText(utf8::fromCodePoints(step));
      } else {
        record(0, single, single.add(step[0]), step[0]);
        record(1, runs, runs.add(step[0]), step[0]);
      }
      EXPECT_EQ(runs.currentWord(), single.currentWord());
      EXPECT_EQ(runs.charBeforeWord(), single.charBeforeWord());
      EXPECT_EQ(runs.charTwoBeforeWord(), single.charTwoBeforeWord());
    }
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_FALSE(seen[0].empty());
  }
}

TEST(WordBoundary, PlainWordCharactersNeverEndWord) {
  for (char32_t c = 0; c < 0x800; ++c) {
    const std::string encoded = utf8::encode(c);
    const bool plain = isPlainWordChar(c);
    if (plain) {
      EXPECT_FALSE(isWordBoundary(c)) << std::hex << unsigned(c);
    }
    EXPECT_EQ(plainWordPrefixLength(encoded), plain ? encoded.size() : 0)
        << std::hex << unsigned(c);
  }
  for (const char32_t c : std::u32string_view(U"azAZ09аяАЯёЁ")) EXPECT_TRUE(isPlainWordChar(c));
  for (const char32_t c : std::u32string_view(U"@[`{/:\u040F\u0450\u0452ї\u4E2D")) {
    EXPECT_FALSE(isPlainWordChar(c)) << std::hex << unsigned(c);
  }

  // Runs stop at the first other character, or at bytes that are no whole
  // character.
  const std::pair<std::string_view, std::size_t> runs[] = {
      {"", 0},         {"abc,def", 3},      {"Ёлка2ё ж", 11},    {"привет!", 12},
      {"a\xD0", 1},    {"\xD0\x41", 0},     {"ab\xD1\xFF", 2},   {"x\xD0\x80", 1},
      {"яz\u4E2D", 3}, {"\xD1\x91\xD1", 2}, {"Zz09\xC3\xA9", 4},
  };
  for (const auto& [text, length] : runs) EXPECT_EQ(plainWordPrefixLength(text), length) << text;
}

// The word answered stays as it was while the next one is typed, up to the
// next word finished.
TEST(BufferFinished, StaysValidUntilTheNextWordIsFinished) {
  Buffer buf;
  buf.add(U'a');
  buf.add(U'b');
  const Buffer::Finished first = buf.add(U' ');
  buf.add(U'z');
  EXPECT_EQ(first.word, "ab");
  EXPECT_EQ(buf.currentWord(), "z");
  EXPECT_EQ(buf.finishWord(U'\n').word, "z");
}

// Once a word is finished, the buffer still tells the two characters typed
// before it.
TEST(BufferFinished, KnowsTheCharactersTypedBeforeTheWord) {
  Buffer buf;
  std::vector<std::u32string> seen;  // before that, before, the word's boundary
  const auto noteFinished = [&](Buffer::Finished finished, char32_t boundary) {
    if (finished) seen.push_back({buf.charTwoBeforeWord(), buf.charBeforeWord(), boundary});
  };
  const auto type = [&](std::u32string_view text) {
    for (char32_t c : text) noteFinished(buf.add(c), c);
  };

  type(U"ab_cd(e) --fg ");
  EXPECT_THAT(seen,
              ElementsAre(std::u32string{0, 0, U'_'}, std::u32string{U'b', U'_', U'('},
                          std::u32string{U'd', U'(', U')'}, std::u32string{U'-', U'-', U' '}));
  EXPECT_EQ(buf.charBeforeWord(), U'-') << "kept until the next word starts";

  // Punctuation kept in the word is typed before the next one.
  seen.clear();
  buf.setSlashEndsWordAttached(true);
  type(U"usr/lib/");
  EXPECT_THAT(seen,
              ElementsAre(std::u32string{U'g', U' ', U'/'}, std::u32string{U'r', U'/', U'/'}));

  // Erasing what stood before the word leaves it unknown; erasing into the
  // word brings back what stood before it.
  seen.clear();
  type(U"x ");
  buf.backspace();
  type(U"yz");
  buf.backspace();
  buf.backspace();
  type(U"w ");
  type(U"v.");
  buf.backspace();
  buf.backspace();
  type(U"uu ");
  EXPECT_THAT(seen, ElementsAre(std::u32string{U'b', U'/', U' '}, std::u32string{0, 0, U' '},
                                std::u32string{U'w', U' ', U' '}));

  // A new typing context knows nothing of the old one, nor does Enter's word.
  seen.clear();
  type(U"a-");
  buf.clear();
  type(U"b");
  noteFinished(buf.finishWord(U'\n'), U'\n');
  type(U"c ");
  EXPECT_THAT(seen, ElementsAre(std::u32string{U'u', U' ', U'-'}, std::u32string{0, 0, U'\n'},
                                std::u32string{U'b', U'\n', U' '}));
}

TEST(WordBoundary, ClassifiesCharacters) {
  const char32_t boundaries[] = {U' ',   U'\t',  U'\n', U'\r', 0x0B, 0x0C,   0x85,   0xA0,
                                 0x2003, 0x3000, U'!',  U'?',  U'-', U'"',   U'(',   U')',
                                 U':',   U'/',   U'_',  U'+',  U'=', U'<',   U'>',   U'{',
                                 U'}',   U'|',   U'~',  0,     0x7F, 0x2014, 0x1F600};
  for (char32_t c : boundaries) EXPECT_TRUE(isWordBoundary(c)) << std::hex << unsigned(c);
  const char32_t wordChars[] = {U'a',   U'Z',   U'0', U'9', U'ж', U'Ё',  U'ё', 0x0457, 0x03B1,
                                0x4E2D, 0x0663, U',', U'.', U';', U'\'', U'[', U']',   U'`',
                                U'\\',  U'@',   U'#', U'$', U'%', U'^',  U'&', U'*'};
  for (char32_t c : wordChars) EXPECT_FALSE(isWordBoundary(c)) << std::hex << unsigned(c);
}

class BufferLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logging::setSink([this](std::string_view line) { lines_.emplace_back(line); });
  }
  void TearDown() override {
    logging::setSink({});
    logging::setVerbose(false);
  }
  std::vector<std::string> lines_;
};

TEST_F(BufferLogTest, VerboseModeLogsCharactersOutsideThePlainAlphabets) {
  Buffer buf;
  for (char32_t c : std::u32string_view(U"aZ яЯ")) buf.add(c);
  buf.add(U'ё');
  EXPECT_THAT(lines_, IsEmpty());  // not verbose: nothing at all

  logging::setVerbose(true);
  for (char32_t c : std::u32string_view(U"aZ яЯ")) buf.add(c);
  EXPECT_THAT(lines_, IsEmpty());
  buf.add(U'ё');
  buf.add(0xA0);
  buf.add(U'\t');
  ASSERT_EQ(lines_.size(), 3U);
  EXPECT_THAT(lines_[0], ::testing::EndsWith("Buffer.Add special char: \"ё\" (U+0451)\n"));
  EXPECT_THAT(lines_[1], ::testing::EndsWith("Buffer.Add special char: \"\\u00a0\" (U+00A0)\n"));
  EXPECT_THAT(lines_[2], ::testing::EndsWith("Buffer.Add special char: \"\\t\" (U+0009)\n"));
}

}  // namespace
}  // namespace engine
}  // namespace tavo
