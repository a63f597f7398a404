// What a sysop at a shell gets: the words that ask for the usage text and
// the version (alone, and only as typed), and a usage text that fits an
// 80-column terminal and says where the guide is.
#include <gtest/gtest.h>

#include <sstream>

#include "door/Usage.h"
#include "session/Session.h"

namespace tarv::test {
namespace {

TEST(ShellRequestTest, OnlyTheWordsAloneAreRequests) {
  struct Row {
    std::vector<std::string> Arguments;
    ShellRequest Request;
  };
  const Row rows[] = {
      {{"--help"}, ShellRequest::Help},
      {{"-h"}, ShellRequest::Help},
      {{"/?"}, ShellRequest::Help},
      {{"--version"}, ShellRequest::Version},
      // Among other arguments they go to door setup as any word does.
      {{"--help", "/L"}, ShellRequest::None},
      {{"/S:/bbs/node1", "--version"}, ShellRequest::None},
      {{"/?", "/?"}, ShellRequest::None},
      // Spelt otherwise they are not ours: a BBS's options or errors.
      {{"--HELP"}, ShellRequest::None},
      {{"-H"}, ShellRequest::None},
      {{"/h"}, ShellRequest::None},
      {{"-help"}, ShellRequest::None},
      {{"--version=1"}, ShellRequest::None},
      {{}, ShellRequest::None},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& a : row.Arguments) shown += "[" + a + "]";
    EXPECT_EQ(ShellRequestOf(row.Arguments), row.Request) << shown;
  }
}

TEST(UsageTextTest, FitsEightyColumnsAndNamesTheGuideInTheProgramsDirectory) {
  const std::string dir = "/opt/doors/a-rather-long-directory-name/tarvoline/";
  const std::string text = UsageText(dir);
  EXPECT_EQ(text.rfind("Tarvoline 1.07: ", 0), 0u);
  std::istringstream lines(text);
  std::string line, last;
  while (std::getline(lines, line)) {
    if (line.find(dir) == std::string::npos) {
      EXPECT_LE(line.size(), 79u) << line;
    }
    EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    last = line;
  }
  EXPECT_EQ(last, "  " + dir + "BBSINFO.DOC");
  EXPECT_EQ(text.back(), '\n');
}

TEST(UsageTextTest, VersionLineNamesProgramAndDoorLibrary) {
  EXPECT_EQ(VersionLine(), "Tarvoline version 1.07 (Drovik version 2.06)");
}

}  // namespace
}  // namespace tarv::test
