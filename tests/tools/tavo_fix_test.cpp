#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "detect/detector.h"
#include "detect/lists/dict.h"
#include "detect/rules/detection_layer.h"
#include "tests/engine/simulated_editor.h"
#include "tools/tavo_fix/fix_options.h"
#include "tools/tavo_fix/text_fixer.h"

namespace tavo::fix {
namespace {

// The word lists of the engine's simulated editor, so that the tool and the
// engine judge alike.
class FixerTest : public ::testing::Test {
 protected:
  static detect::Dict load(std::string_view lang, std::string_view words) {
    Result<detect::Dict> dict = detect::loadDictFromText(lang, words);
    EXPECT_FALSE(dict.failed());
    return std::move(dict.value);
  }

  std::string fix(std::string_view text, FixSettings settings = {}) {
    detect::Detector detector(ru_, en_);
    TextFixer fixer(detector, settings);
    std::string out;
    fixer.type(text, out);
    fixer.endContext();
    return out;
  }

  const detect::Dict ru_ = load("ru", testing::kRussianWords);
  const detect::Dict en_ = load("en", testing::kEnglishWords);
};

TEST_F(FixerTest, TextComesOutAsTypedWithTheEngineRunning) {
  struct Case {
    const char* why;
    std::string typed;
    std::string shown;
  };
  const Case cases[] = {
      {"an unfinished word stays as typed", "ghbdtn vbh", "привет vbh"},
      {"line ends end words like Enter", "ghbdtn\r\nntrcn\n\n", "привет\r\nтекст\n\n"},
      {"Tab ends the context: the word before it is never judged", "ghbdtn\tntrcn ",
       "ghbdtn\tтекст "},
      {"so does Escape", "ghbdtn\x1b ntrcn ", "ghbdtn\x1b текст "},
      {"and a backspace character, never erased", "ghbdtn\x08 vbh ", "ghbdtn\x08 мир "},
      {"an invalid byte ends a word and stays", "ghbdtn\xFFvbh\xC3 ", "привет\xFFмир\xC3 "},
      {"other white space and symbols end words",
       "vbh\u00A0ghbdtn\u2028\xF0\x9F\x98\x80ntrcn\xEF\xBB\xBF",
       "мир\u00A0привет\u2028\xF0\x9F\x98\x80текст\xEF\xBB\xBF"},
      {"! and ? stay attached and are typed once", "ghbdtn! ghbdtn?! vbh?",
       "привет! привет?! мир?"},
      {"punctuation keys after a word", "ghbdtn, ghbdtn^ ntrcn. ", "привет, привет, текст. "},
      {"correct words stay", "hello, world. привет мир! ", "hello, world. привет мир! "},
      {"Russian-layout words meant as English", "руддщ цщкдв ", "hello world "},
      {"case survives", "GHBDTN Ghbdtn ", "ПРИВЕТ Привет "},
      {"one-letter words follow the language context", "ghbdtn f руддщ f ", "привет а hello f "},
      {"skip rules", "q 1.5 a.b.c ghb@dtn ", "q 1.5 a.b.c ghb@dtn "},
      {"empty text", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(fix(c.typed), c.shown);
  }
}

// Text typed in two pieces in one typing context comes out as the same text
// typed at once, wherever the cut: a correction erases the word from what
// the first piece put out, and a piece may end inside a word.
TEST_F(FixerTest, TextTypedInPiecesComesOutAsTypedAtOnce) {
  const std::string text = "ghbdtn vbh! руддщ\nntrcn, Ghbdtn ltkf\r\nz ghbdtn";
  const std::string whole = fix(text);
  ASSERT_EQ(whole, "привет мир! hello\nтекст, Привет дела\r\nя ghbdtn");
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0U) == 0x80U) continue;
    detect::Detector detector(ru_, en_);
    TextFixer fixer(detector, {});
    std::string out;
    fixer.type(std::string_view(text).substr(0, at), out);
    fixer.type(std::string_view(text).substr(at), out);
    fixer.endContext();
    EXPECT_EQ(out, whole) << "cut at byte " << at;
  }
}

// Without a letter nothing is ever converted, so whatever the bytes
// (control characters, stray continuation bytes, punctuation, digits), they
// come out as they went in.
TEST_F(FixerTest, TextWithoutLettersPassesByteForByte) {
  std::string alphabet;
  for (int b = 0; b < 0x100; ++b) {
    const bool asciiLetter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    if ((b < 0x80 && !asciiLetter) || (b >= 0x80 && b < 0xC0)) alphabet += static_cast<char>(b);
  }
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string text(random() % 64, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    EXPECT_EQ(fix(text), text);
  }
}

TEST_F(FixerTest, MinimumWordLengthIsSetting) {
  EXPECT_EQ(fix("vbh ghbdtn ", {.minWordLength = 4}), "vbh привет ");
  EXPECT_EQ(fix("z ", {.minWordLength = 0}), "я ");
}

TEST_F(FixerTest, ExplainGivesOneLinePerFinishedWord) {
  EXPECT_EQ(fix("ghbdtn, q 1.5 hello vbh!\nntrcn\nghbdtn\tvbh", {.explain = true}),
            "ghbdtn,\tfix привет,\n"
            "q\tskip min-length\n"
            "1.5\tskip context-filter\n"
            "hello\tkeep\n"
            "vbh!\tfix мир!\n"
            "ntrcn\tfix текст\n");
}

// The same keys typed into the engine with its simulated editor end up as
// the same text, both judging by the dictionary rules alone.
TEST(FixerParity, TheEngineTypesTheSameText) {
  const std::string texts[] = {
      "ghbdtn vbh! rfr ltkf? ",  "руддщ цщкдв, ghbdtn\nhello f d ",
      "ghbdtn^ ntrcn, ljv. ",    "z b f ",
      "hello f vbh f ",          "1.5 a.b.c ghb@dtn e-mail ",
      "ghbdtn!!! ??? ghbdtn?! ", "Ghbdtn GHBDTN ghbdtn",
      "ntrcn\nntrcn\n\nvbh",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    testing::SimulatedEditor editor;
    editor.strictDetection = true;
    editor.start();
    editor.typeText(text);
    editor.settle();

    detect::Detector detector(*editor.ru, *editor.en);
    TextFixer fresh(detector, {});
    std::string out;
    fresh.type(text, out);
    EXPECT_EQ(out, editor.text());
  }
}

// With the default detection the engine types the punctuation keys of a
// word converted by their keys exactly as the fixer shows them.
TEST(FixerParity, TheEngineTypesPunctuationByKeysAsTheFixerShows) {
  const std::string texts[] = {
      "ghbdtn/ vbh? ltkf& ",
      "@ghbdtn@ vbh^ ghbdtn/\n",
      "руддщ, цщкдв! ",
      "ghbdtn, vbh? ",
      "ghbdtn/ and/or ",
      // The engine hands the detector the characters around each word too.
      "ghbdtn_vbh, ghbdtn (vbh) --ghbdtn, vbh ",
  };
  std::vector<std::string> shown;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    testing::SimulatedEditor editor;
    editor.start();
    editor.typeText(text);
    editor.settle();

    detect::Detector detector(*editor.ru, *editor.en);
    Result<std::unique_ptr<detect::DetectionLayer>> layer =
        detect::makeDetectionLayer(*editor.ru, *editor.en);
    ASSERT_FALSE(layer.failed()) << layer.error.text();
    detector.setLayer(std::move(layer.value));
    TextFixer fresh(detector, {});
    std::string out;
    fresh.type(text, out);
    EXPECT_EQ(out, editor.text());
    shown.push_back(out);
  }
  EXPECT_EQ(shown[0], "привет. мир, дела? ");
  EXPECT_EQ(shown[1], "\"привет\" мир: привет.\n");
  EXPECT_EQ(shown[2], "hello? world! ");
  EXPECT_EQ(shown[3], "привет, мир? ");
  EXPECT_EQ(shown[5], "ghbdtn_vbh, привет (мир) --ghbdtn, мир ");
}

// The text tavo-fix gives for typed, with the default detection (layered)
// or the strict one, in one typing context.
std::string fixText(const detect::Dict& ru, const detect::Dict& en, bool layered,
                    std::string_view typed) {
  detect::Detector detector(ru, en);
  if (layered) {
    Result<std::unique_ptr<detect::DetectionLayer>> layer = detect::makeDetectionLayer(ru, en);
    EXPECT_FALSE(layer.failed()) << layer.error.text();
    detector.setLayer(std::move(layer.value));
  }
  TextFixer fixer(detector, {});
  std::string out;
  fixer.type(typed, out);
  fixer.endContext();
  return out;
}

// The default detection reaches the fixer's word buffer too: a word may
// start with a shifted letter key ("nj is Это), English punctuation is
// split off a Cyrillic word (руддщ. is hello.), and an editor's apostrophe
// keeps a contraction whole (the d of I’d is no Russian в).
TEST(FixerLayer, DefaultDetectionAndItsWordBuffer) {
  const Result<detect::Dict> ru = detect::loadDictFromText("ru", "это\nдом\nдомой\n");
  const Result<detect::Dict> en = detect::loadDictFromText("en", "hello\ni'd\n");
  ASSERT_FALSE(ru.failed() || en.failed());
  const std::string typed = "\"nj ljv, руддщ. ljv I’d ljvjq’ ";
  EXPECT_EQ(fixText(ru.value, en.value, true, typed), "Это дом, hello. дом I’d домой’ ");
  EXPECT_EQ(fixText(ru.value, en.value, false, typed), "\"nj дом, руддщ. дом I’в домой’ ");
}

// Technical tokens in Russian text stay with the default detection; the
// strict detection converts them as before.
TEST(FixerLayer, TechnicalTokensStayInRussianText) {
  const Result<detect::Dict> ru = detect::loadDict("ru");
  const Result<detect::Dict> en = detect::loadDict("en");
  ASSERT_FALSE(ru.failed() || en.failed()) << "the tool is measured with the built-in lists";
  const std::string typed = "ntp, uefi и EPs. ghbdtn vbh ntp\n";
  EXPECT_EQ(fixText(ru.value, en.value, true, typed), "ntp, uefi и EPs. привет мир тез\n");
  EXPECT_EQ(fixText(ru.value, en.value, false, typed), "тез, гуаш и УЗы. привет мир тез\n");
}

// Words joined to code by the characters around them stay with the default
// detection, the same letters elsewhere convert; the strict detection
// converts them all as before.
TEST(FixerLayer, WordsJoinedToCodeStay) {
  const Result<detect::Dict> ru = detect::loadDictFromText("ru", "дом\nмир\n");
  const Result<detect::Dict> en = detect::loadDictFromText("en", "hello\n");
  ASSERT_FALSE(ru.failed() || en.failed());
  const std::string typed = "ljv_vbh ljv(2) --ljv, ljv vbh\n";
  EXPECT_EQ(fixText(ru.value, en.value, true, typed), "ljv_vbh ljv(2) --ljv, дом мир\n");
  EXPECT_EQ(fixText(ru.value, en.value, false, typed), "дом_мир дом(2) --дом, дом мир\n");
}

// What the text around a Latin token shows it meant, with the built-in
// lists: each row is one text typed from the start, and every row that
// keeps a token has a neighbour where the same letters, typed as Russian on
// the English layout, still convert.
TEST(FixerLayer, TokensStayWhereTheTextAroundThemShowsThemMeant) {
  const Result<detect::Dict> ru = detect::loadDict("ru");
  const Result<detect::Dict> en = detect::loadDict("en");
  ASSERT_FALSE(ru.failed() || en.failed()) << "the tool is measured with the built-in lists";
  const struct {
    const char* why;
    const char* typed;
    const char* shown;
  } cases[] = {
      {"an abbreviation among Latin words", "Rust vs C++\n", "Rust vs C++\n"},
      {"the same letters after a word converted to Russian", "nfr vs ,eltv\n", "так мы будем\n"},
      {"a short identifier in a clause of Latin words", "set lf line endings\n",
       "set lf line endings\n"},
      {"after a comma the person may go on in Russian", "ok, yt pyf.\n", "ok, не знаю\n"},
      {"a unit after a number", "2 gb of RAM\n", "2 gb of RAM\n"},
      {"a unit after a number with its punctuation", "at 30 fps, smooth\n", "at 30 fps, smooth\n"},
      {"a listed unit after a number in Russian text", "у нас 16 gb памяти\n",
       "у нас 16 gb памяти\n"},
      {"Russian typed on the English layout around a number", "Z ghbitk d 5 xfcjd\n",
       "Я пришел в 5 часов\n"},
      {"a list of Latin items", "dvi, latin1, ps, utf8\n", "dvi, latin1, ps, utf8\n"},
      {"a mention", "see @gj please\n", "see @gj please\n"},
      {"a quote opened on the Russian layout's key", "gjcvjnhb @ghbdtn@\n",
       "посмотри \"привет\"\n"},
      {"a quote of two words", "@ghbdtn vbh@\n", "\"привет мир\"\n"},
      {"language names closed by a sign", "F# is fine\n", "F# is fine\n"},
      {"a language name in Russian text", "в C# так нельзя\n", "в C# так нельзя\n"},
      {"options and settings", "rm -rf /tmp/ns; set ts=4 sw=4\n",
       "rm -rf /tmp/ns; set ts=4 sw=4\n"},
      {"a dash inside a Russian word typed on QWERTY", "ult-nj nfv\n", "где-то там\n"},
      {"an argument of a call and a one-letter argument", "sizeof(req) f(a, b)\n",
       "sizeof(req) f(a, b)\n"},
      {"a Russian word form typed right after English", "thanks, руку пожал\n",
       "thanks, руку пожал\n"},
      {"English typed on the Russian layout goes on", "шеэы руку\n", "it's here\n"},
      {"... with a program's name and short names no list knows",
       "Вщштп туц луктуд мукышщтыб Ш ыфц Дфщ Еыу\n", "Doing new kernel versions, I saw Lao Tse\n"},
      {"the same short letters in Russian text stay", "мы видели еыу\n", "мы видели еыу\n"},
      {"an initial after a Tab in Russian text", "ghbdtn vbh\n\t-- F/Rheukjd\n",
       "привет мир\n\t-- А.Круглов\n"},
      {"both readings words: the Russian one in Russian typed on QWERTY", "vjb herb\n",
       "мои руки\n"},
      {"... the English one after English words", "the herb\n", "the herb\n"},
      {"a surname after initials no list knows", "ghbdtn\n\t\t-- C/T/Ktw\n",
       "привет\n\t\t-- С.Е.Лец\n"},
      {"a quote opened before a one-letter word", "ghbdtn @z ult\n", "привет \"я где\n"},
      {"a letter alone after a Tab is a column, not a word", "ghbdtn vbh\n\t42\tB\n",
       "привет мир\n\t42\tB\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fixText(ru.value, en.value, true, c.typed), c.shown) << c.why;
  }
}

TEST(FixCommandLine, SingleDashOptionsThenFiles) {
  struct Case {
    std::vector<std::string> arguments;
    ParseStatus status;
    FixSettings settings;
    std::string custom;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {{}, ParseStatus::ok, {}, "", {}},
      {{"-explain", "a.txt", "-"}, ParseStatus::ok, {.explain = true}, "", {"a.txt", "-"}},
      {{"--explain=false", "-custom", "my.txt", "-min-word-length=3"},
       ParseStatus::ok,
       {.minWordLength = 3},
       "my.txt",
       {}},
      {{"-custom=-x", "-min-word-length", "-1", "--", "-explain"},
       ParseStatus::ok,
       {.minWordLength = -1},
       "-x",
       {"-explain"}},
      {{"a.txt", "-explain"}, ParseStatus::ok, {}, "", {"a.txt", "-explain"}},
      {{"-help"}, ParseStatus::help, {}, "", {}},
      {{"-min-word-length", "two"}, ParseStatus::invalid, {}, "", {}},
      {{"-custom"}, ParseStatus::invalid, {}, "", {}},
      {{"-explain=maybe"}, ParseStatus::invalid, {}, "", {}},
      {{"-no-such-option"}, ParseStatus::invalid, {}, "", {}},
      {{"---explain"}, ParseStatus::invalid, {}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
    const ParsedFixCommandLine parsed = parseFixCommandLine(c.arguments);
    EXPECT_EQ(parsed.status, c.status);
    if (c.status == ParseStatus::invalid) {
      EXPECT_FALSE(parsed.problem.empty());
      continue;
    }
    if (c.status != ParseStatus::ok) continue;
    EXPECT_EQ(parsed.commandLine.settings.explain, c.settings.explain);
    EXPECT_EQ(parsed.commandLine.settings.minWordLength, c.settings.minWordLength);
    EXPECT_EQ(parsed.commandLine.customFile, c.custom);
    EXPECT_EQ(parsed.commandLine.files, c.files);
  }
}

TEST(FixCommandLine, StrictDetectionIsFlag) {
  for (const auto& [arguments, strict] : std::vector<std::pair<std::vector<std::string>, bool>>{
           {{}, false},
           {{"-strict-detection"}, true},
           {{"--strict-detection=true", "a.txt"}, true},
           {{"-strict-detection", "-strict-detection=0"}, false}}) {
    const ParsedFixCommandLine parsed = parseFixCommandLine(arguments);
    ASSERT_EQ(parsed.status, ParseStatus::ok);
    EXPECT_EQ(parsed.commandLine.strictDetection, strict)
        << (arguments.empty() ? "(none)" : arguments.back());
  }
  EXPECT_NE(
      fixUsageText().find("-strict-detection\n    \tjudge words by the dictionary rules alone\n"),
      std::string::npos);
}

}  // namespace
}  // namespace tavo::fix
