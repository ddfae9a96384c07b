// The technical lines of tools/accuracy/technical_lines.tsv through the
// default detection with the built-in lists, as tavo-fix types them: every
// line must come out as its expected text, except the lines listed in
// technical_lines_known_failures.txt, and a listed line that now comes out
// right must leave the list.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "detect/detector.h"
#include "detect/lists/dict.h"
#include "detect/rules/detection_layer.h"
#include "tools/tavo_fix/text_fixer.h"

namespace tavo::fix {
namespace {

struct TableLine {
  std::string group;
  int number = 0;
  std::string typed;
  std::string expected;
};

std::vector<std::string> fileLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << "cannot read " << path;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Lines without a tab are comments; "# group: NAME (...)" starts a group.
std::vector<TableLine> readTable(const std::string& path) {
  std::vector<TableLine> table;
  std::string group;
  int number = 0;
  for (const std::string& line : fileLines(path)) {
    ++number;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      const std::string prefix = "# group: ";
      if (line.rfind(prefix, 0) == 0)
        group = line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size());
      continue;
    }
    table.push_back({group, number, line.substr(0, tab), line.substr(tab + 1)});
  }
  return table;
}

// Rows of the table copied whole; lines without a tab are comments (a typed
// line may itself start with # or //).
std::set<std::string> readKnownFailures(const std::string& path) {
  std::set<std::string> known;
  for (const std::string& line : fileLines(path)) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) known.insert(line.substr(0, tab));
  }
  return known;
}

// Each line alone, in a new typing context with a new detector (as a run of
// tavo-fix), ended by Enter.
std::string fixLine(const detect::Dict& ru, const detect::Dict& en, const std::string& typed) {
  detect::Detector detector(ru, en);
  Result<std::unique_ptr<detect::DetectionLayer>> layer = detect::makeDetectionLayer(ru, en);
  EXPECT_FALSE(layer.failed()) << layer.error.text();
  if (!layer.failed()) detector.setLayer(std::move(layer.value));
  TextFixer fixer(detector, {});
  std::string out;
  fixer.type(typed + "\n", out);
  fixer.endContext();
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(TechnicalLines, EveryLineComesOutAsExpected) {
  const std::vector<TableLine> table = readTable(TAVO_TECHNICAL_LINES);
  const std::set<std::string> known = readKnownFailures(TAVO_TECHNICAL_LINES_KNOWN_FAILURES);
  ASSERT_GE(table.size(), 300u) << "the table was not read whole";

  const Result<detect::Dict> ru = detect::loadDict("ru");
  const Result<detect::Dict> en = detect::loadDict("en");
  ASSERT_FALSE(ru.failed() || en.failed()) << "the lines are judged with the built-in lists";

  // Failures by group, in the table's order.
  std::map<std::string, std::string> newFailures;
  std::set<std::string> typedLines;
  int failing = 0;
  int unexpected = 0;
  std::string nowRight;
  for (const TableLine& line : table) {
    typedLines.insert(line.typed);
    const std::string got = fixLine(ru.value, en.value, line.typed);
    const bool listed = known.count(line.typed) != 0;
    if (got == line.expected) {
      if (listed) nowRight += "  " + std::to_string(line.number) + ": " + line.typed + "\n";
      continue;
    }
    ++failing;
    if (listed) continue;
    ++unexpected;
    newFailures[line.group] += "    " + std::to_string(line.number) + ": " + line.typed +
                               "\n      gave:     " + got + "\n      expected: " + line.expected +
                               "\n";
  }
  std::string stale;
  for (const std::string& typed : known) {
    if (typedLines.count(typed) == 0) stale += "  " + typed + "\n";
  }

  std::ostringstream report;
  for (const auto& [group, lines] : newFailures) report << "  " << group << ":\n" << lines;
  EXPECT_EQ(unexpected, 0) << unexpected << " of " << table.size()
                           << " lines wrong and not in the known failures (" << failing
                           << " wrong in all):\n"
                           << report.str();
  EXPECT_TRUE(nowRight.empty())
      << "right now, so to be removed from technical_lines_known_failures.txt:\n"
      << nowRight;
  EXPECT_TRUE(stale.empty())
      << "listed in technical_lines_known_failures.txt but not in the table:\n"
      << stale;
}

}  // namespace
}  // namespace tavo::fix
