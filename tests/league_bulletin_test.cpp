// The league's bulletins: written at every import that changed the record,
// each entry with its board, beside the Hall of Fame's bulletin (or in the
// program directory when that one goes to a device), the companions as the
// sysop wants them, links followed as for the Hall of Fame's files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "league/LeagueBulletin.h"
#include "tests/league_fixture.h"

namespace tarv {
namespace {

using test::PacketOf;
using test::ReadBytes;
using test::Result;
using test::WriteBytes;
namespace fs = std::filesystem;
using Json = nlohmann::json;

class LeagueBulletins : public test::LeagueDirTest {
 protected:
  void TearDown() override {
    unsetenv("DVKSCOREFILES");
    DoorSession.BulletinPath.clear();
    LeagueDirTest::TearDown();
  }
  // Node 3's packet of two results; a later month's packets make a change.
  void Import(uint32_t sequence = 1) {
    WriteBytes(In(PacketFileName(3, sequence)),
               PacketOf(3, sequence,
                        {Result("Bea Three", 9000, {3, 9, 2026}),
                         Result(std::string(40, 'L'), 2147483647)}));
    const LeagueImportCounts counts = ImportLeaguePackets();
    ASSERT_EQ(counts.Error, "");
    ASSERT_EQ(counts.Taken, 1);
  }
};

TEST_F(LeagueBulletins, AnImportWritesThemBesideTheHallOfFamesBulletin) {
  Join(2);
  fs::create_directory(Dir / "text");
  DoorSession.BulletinPath = (Dir / "text" / "HOF.TXT").string();
  Import();
  EXPECT_EQ(Files("text"),
            (std::vector<std::string>{"TARVLEAG.ANS", "TARVLEAG.JSON", "TARVLEAG.TXT"}));

  const std::string text = ReadBytes(Dir / "text" / "TARVLEAG.TXT");
  EXPECT_EQ(text.substr(0, text.find("\r\n")),
            std::string(23, ' ') + "Tarvoline League 7 - Hall Of Fame");
  EXPECT_NE(text.find("\r\n" + std::string(30, 'L') + " 2147483647  3/10/2026  Board 3\r\n" +
                      RightAligned("Bea Three", 30) + "       9000   3/9/2026  Board 3\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("- This Month's Top Investors -"), std::string::npos);

  const Json json = Json::parse(ReadBytes(Dir / "text" / "TARVLEAG.JSON"));
  EXPECT_EQ(json["league"], 7);
  EXPECT_EQ(json["month"], "2026-03");
  EXPECT_EQ(json["thisMonth"][0]["name"], std::string(40, 'L'));
  EXPECT_EQ(json["thisMonth"][1]["board"], "Board 3");
  EXPECT_EQ(json["allTimeBest"]["board"], "Board 3");
  // An import that takes nothing writes nothing.
  EXPECT_EQ(ImportLeaguePackets().Written, std::vector<std::string>{});
}

TEST_F(LeagueBulletins, WhereTheyGoAndWhichAreWritten) {
  struct Case {
    const char* Bulletin;      // the Hall of Fame's bulletin ("": by default)
    const char* ScoreFiles;    // DVKSCOREFILES
    std::vector<std::string> Door;  // the league's files in the door directory
  };
  const std::vector<std::string> all = {"TARVLEAG.ANS", "TARVLEAG.JSON", "TARVLEAG.TXT"};
  const std::vector<std::string> forms = {"TARVLEAG.ANS", "TARVLEAG.HTM", "TARVLEAG.JSON",
                                          "TARVLEAG.TXT"};
  const Case cases[] = {
      {"", "", {"TARVLEAG.TXT"}},
      {"", "NONE", {"TARVLEAG.TXT"}},
      {"", "json", {"TARVLEAG.JSON", "TARVLEAG.TXT"}},
      {"", "ANS,JSON", all},
      {"", "html", {"TARVLEAG.HTM", "TARVLEAG.TXT"}},
      // The Hall of Fame's bulletin sent to a device: the program directory.
      {"/dev/null", "ANS,JSON", all},
  };
  uint32_t sequence = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Bulletin) + " " + c.ScoreFiles);
    Join(2);
    for (const std::string& name : forms) fs::remove(Door(name));
    DoorSession.BulletinPath = c.Bulletin;
    setenv("DVKSCOREFILES", c.ScoreFiles, 1);
    Import(++sequence);
    std::vector<std::string> bulletins;
    for (const std::string& name : Files("door"))
      if (std::find(forms.begin(), forms.end(), name) != forms.end()) bulletins.push_back(name);
    EXPECT_EQ(bulletins, c.Door);
  }
}

TEST_F(LeagueBulletins, ALinkLeadsToTheFileThatIsRewritten) {
  Join(2);
  fs::create_directory(Dir / "text");
  WriteBytes(Dir / "text" / "league.txt", "old");
  fs::create_symlink("../text/league.txt", Door("TARVLEAG.TXT"));
  Import();
  EXPECT_TRUE(fs::is_symlink(Door("TARVLEAG.TXT")));
  EXPECT_NE(ReadBytes(Dir / "text" / "league.txt").find("Tarvoline League 7"), std::string::npos);
}

}  // namespace
}  // namespace tarv
