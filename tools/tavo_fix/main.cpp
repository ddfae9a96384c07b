// tavo-fix: repairs text typed in the wrong keyboard layout, with the same
// word buffer, skip rules, detector and replacements as the typing engine.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h.
#include <shellapi.h>
#endif

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_util.h"
#include "detect/detector.h"
#include "detect/dictionary/custom_dict.h"
#include "detect/dictionary/custom_dict_file.h"
#include "detect/lists/dict.h"
#include "detect/rules/detection_layer.h"
#include "tools/tavo_fix/fix_options.h"
#include "tools/tavo_fix/text_fixer.h"
#include "unicode/utf8.h"

namespace {

using namespace tavo;

// The arguments after the program name, as UTF-8.
std::vector<std::string> commandLineArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
#ifdef _WIN32
  // argv holds the ANSI code page's rendering; the wide command line is exact.
  (void)argc;
  (void)argv;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) {
    const std::wstring_view argument(wide[i]);
    arguments.push_back(utf8::fromUtf16(std::u16string(argument.begin(), argument.end())));
  }
  LocalFree(wide);
#else
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
#endif
  return arguments;
}

void writeError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

Result<std::string> readStandardInput() {
  Result<std::string> result;
  char chunk[64 * 1024];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, stdin);
    result.value.append(chunk, got);
    if (got < sizeof chunk) break;
  }
  if (std::ferror(stdin) != 0) result.error = Error("read standard input: input error");
  return result;
}

Result<std::string> readInput(const std::string& name) {
  if (name == fix::kStandardInput) return readStandardInput();
  return fileutil::readFile(fileutil::pathFromUtf8(name));
}

int fail(std::string_view what, const Error& error) {
  writeError("tavo-fix: " + std::string(what) + error.text() + "\n");
  return fix::kExitError;
}

int run(const std::vector<std::string>& arguments) {
  const fix::ParsedFixCommandLine parsed = fix::parseFixCommandLine(arguments);
  switch (parsed.status) {
    case fix::ParseStatus::help:
      writeError(fix::fixUsageText());
      return fix::kExitOk;
    case fix::ParseStatus::invalid:
      writeError(parsed.problem + "\n" + fix::fixUsageText());
      return fix::kExitUsage;
    case fix::ParseStatus::ok:
      break;
  }
  const fix::FixCommandLine& line = parsed.commandLine;

  Result<detect::Dict> ru = detect::loadDict("ru");
  if (ru.failed()) return fail("", ru.error);
  Result<detect::Dict> en = detect::loadDict("en");
  if (en.failed()) return fail("", en.error);
  detect::Detector detector(ru.value, en.value);
  if (!line.strictDetection) {
    Result<std::unique_ptr<detect::DetectionLayer>> layer =
        detect::makeDetectionLayer(ru.value, en.value);
    if (layer.failed()) return fail("", layer.error);
    detector.setLayer(std::move(layer.value));
  }

  if (!line.customFile.empty()) {
    Result<std::string> text =
        fileutil::readFile(fileutil::pathFromUtf8(line.customFile),
                           static_cast<std::uint64_t>(detect::kMaxCustomDictBytes));
    if (text.failed()) return fail("custom dictionary: ", text.error);
    detector.setCustomWords(
        std::make_shared<const detect::CustomWordSet>(detect::parseCustomDict(text.value)));
  }

  // Every input is read before anything is written, so that an unreadable
  // file leaves no partial output behind.
  std::vector<std::string> inputs;
  const std::vector<std::string> names =
      line.files.empty() ? std::vector<std::string>{std::string(fix::kStandardInput)} : line.files;
  for (const std::string& name : names) {
    Result<std::string> text = readInput(name);
    if (text.failed()) return fail("", text.error);
    inputs.push_back(std::move(text.value));
  }

  // Each input is typed as a document of its own; the language context
  // carries over.
  fix::TextFixer fixer(detector, line.settings);
  std::string out;
  for (std::string& input : inputs) {
    // A text retyped on the other layout takes up to twice its bytes (Latin
    // letters become Cyrillic). Reserved at once, the output is never copied
    // to a larger block while the input is still held, which would need
    // both blocks resident; the pages it does not fill are never touched.
    out.reserve(2 * input.size());
    fixer.type(input, out);
    fixer.endContext();
    input = std::string();
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) break;
    out.clear();
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    return fail("", Error("write standard output: output error"));
  }
  return fix::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Byte for byte: no line-end translation.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  try {
    return run(commandLineArguments(argc, argv));
  } catch (const std::exception& e) {
    writeError(std::string("tavo-fix: ") + e.what() + "\n");
    return fix::kExitError;
  }
}
