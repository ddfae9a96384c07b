// The tavo-fix program run as a process, with the word lists built into it.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/base/test_support.h"

namespace tavo {
namespace {

using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// Runs the built tavo-fix program through the shell and checks its exit status, standard output
// and standard error. Each run puts its input in a file in the fixture's temporary directory,
// redirects both outputs to files beside it and reads them back. Runs in one test share those
// files, so a later run overwrites them, while earlier results stay valid as copies in memory.
struct ProcessRun {
  int status = -1;
  std::string out;
  std::string err;
};

class TavoFixProcess : public ::testing::Test {
 protected:
  // Runs the program with the arguments (already quoted for the shell) and
  // the text on standard input.
  ProcessRun run(const std::string& arguments, std::string_view input) {
    writeBytes(tmp_ / "stdin", input);
    // The arguments go in unquoted so that the shell splits them into words; a path among them
    // needs quoted().
    const std::string command = "'" TAVO_FIX_PATH "' " + arguments + " < '" +
                                (tmp_ / "stdin").string() + "' > '" + (tmp_ / "stdout").string() +
                                "' 2> '" + (tmp_ / "stderr").string() + "'";
    const int raw = std::system(command.c_str());
    ProcessRun result;
    // std::system returns a wait status, not the exit code itself; -1 marks a shell that did not
    // exit normally.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = readBytes(tmp_ / "stdout");
    result.err = readBytes(tmp_ / "stderr");
    return result;
  }

  std::string quoted(std::string_view name) { return "'" + (tmp_ / name).string() + "'"; }

  TempDir tmp_;
};

TEST_F(TavoFixProcess, RepairsFilesAndStandardInputInOrder) {
  writeBytes(tmp_ / "a.txt", "ghbdtn, vbh!\n");
  writeBytes(tmp_ / "custom.txt", "Kubernetes\r\n");
  // The "-" comes last, so the text from standard input must follow that of a.txt.
  const ProcessRun fixed = run("-custom " + quoted("custom.txt") + " " + quoted("a.txt") + " -",
                               "руддщ цщкдв лгиуктуеуы\xFF\n");
  EXPECT_EQ(fixed.status, 0) << fixed.err;
  EXPECT_EQ(fixed.out, "привет, мир!\nhello world kubernetes\xFF\n");
  EXPECT_EQ(fixed.err, "");

  const ProcessRun explained = run("-explain -min-word-length=3", "ghbdtn vs\n");
  EXPECT_EQ(explained.status, 0);
  EXPECT_EQ(explained.out, "ghbdtn\tfix привет\nvs\tskip min-length\n");
}

TEST_F(TavoFixProcess, ErrorsGoToStandardError) {
  writeBytes(tmp_ / "a.txt", "ghbdtn\n");
  // The readable file comes first, so empty output shows that its text was held back.
  const ProcessRun missing = run(quoted("a.txt") + " " + quoted("missing.txt"), "");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");  // nothing written when an input cannot be read
  EXPECT_NE(missing.err.find("missing.txt"), std::string::npos) << missing.err;

  const ProcessRun badCustom = run("-custom " + quoted("missing.txt"), "");
  EXPECT_EQ(badCustom.status, 1);
  EXPECT_NE(badCustom.err.find("custom dictionary"), std::string::npos) << badCustom.err;

  const ProcessRun usage = run("-no-such-option", "");
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("Usage of tavo-fix"), std::string::npos);
}

}  // namespace
}  // namespace tavo
