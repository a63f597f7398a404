// The score bulletins: the Hall of Fame's ANSI bulletin drawn by a real
// terminal emulator reads exactly as the text bulletin, in its colours; the
// JSON bulletin read back by a JSON parser says what the record says; the
// companions are written beside the bulletin when the sysop turns them on,
// never over a file the door did not write, and follow every change of the
// record; a model with boards per entry, as another ranking may fill it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "platform/Console.h"
#include "shell/Bulletin.h"
#include "shell/HallOfFame.h"
#include "tests/shell_hof_fixture.h"
#include "tests/support/VtermScreen.h"

namespace tarv {
namespace {

using test::HofDirTest;
using test::VtermScreen;
using test::MakeEntry;
using test::ReadBytes;
using test::WriteBytes;
namespace fs = std::filesystem;
using Json = nlohmann::json;

const HofDate Dec16{12, 16, 2026};

// A record with every part of the bulletin: the best ever, last month's top
// three, and this month's list past the ten places the text shows; a
// CP437 name and one with control bytes among them.
HallOfFameRecord FullRecord() {
  HallOfFameRecord record = EmptyHallOfFame(Dec16);
  for (int place = 1; place <= 12; ++place)
    record.At(place) = MakeEntry("Player " + std::to_string(place), 13000 - place * 1000,
                                 HofDate{12, uint16_t(place), 2026});
  record.At(2) = MakeEntry("J\x94rg M\x81ller", 11000, HofDate{12, 2, 2026});
  record.At(3) = MakeEntry(std::string("Evil\x1b[2J", 8), 10000, HofDate{12, 3, 2026});
  record.At(21) = MakeEntry("Last One", 9000, HofDate{11, 30, 2026});
  record.At(22) = MakeEntry("Last Two", 8000, HofDate{11, 2, 2026});
  record.At(24) = MakeEntry("Zo\x91", 99999, HofDate{7, 4, 2025});
  return record;
}

BulletinModel FullModel() {
  return HallOfFameBulletin(FullRecord(), "Investors", "Night \x8Dwl BBS", "Tarvoline", Dec16);
}

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// What a BBS shows of an ANSI file: everything before the end-of-file byte.
std::string Shown(const std::string& ansi) { return ansi.substr(0, ansi.find('\x1a')); }

uint32_t Le(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value * 256 + uint8_t(bytes[at + size_t(i)]);
  return value;
}

TEST(ScoreBulletins, TheAnsiBulletinOnATerminalReadsAsTheTextBulletinInColour) {
  const BulletinModel model = FullModel();
  const std::vector<std::string> text = TextLines(BulletinToText(model));
  VtermScreen screen(25, 80);
  screen.Feed(Shown(BulletinToAnsi(model)));
  ASSERT_LE(text.size(), 24u);
  for (size_t row = 0; row < 25; ++row) {
    SCOPED_TRACE(row + 1);
    EXPECT_EQ(TrimRight(screen.RowText(int(row) + 1)), row < text.size() ? text[row] : "");
  }
  // The title light cyan; a heading yellow; name white, amount light green,
  // date cyan; the colours back to normal at the end.
  EXPECT_EQ(screen.Cell(1, 30).Foreground, 11);
  EXPECT_EQ(text[2], RightAligned("- All Time Best Score -", 56));
  EXPECT_EQ(screen.Cell(3, 40).Foreground, 14);
  EXPECT_EQ(text[3].substr(37), "Zo\x91      99999 7/4/2025");
  EXPECT_EQ(screen.Cell(4, 40).Foreground, 15);
  EXPECT_EQ(screen.Cell(4, 50).Foreground, 10);
  EXPECT_EQ(screen.Cell(4, 55).Foreground, 3);
  const std::string ansi = Shown(BulletinToAnsi(model));
  EXPECT_EQ(ansi.substr(ansi.size() - 4), "\x1b[0m");
  // Only places 1-10 of this month; the control bytes of a name shown "?".
  EXPECT_EQ(text.back(), RightAligned("Player 10", 40) + "       3000 12/10/2026");
  EXPECT_NE(BulletinToText(model).find("Evil?[2J      10000"), std::string::npos);
  EXPECT_EQ(ansi.find("Evil\x1b"), std::string::npos);
}

TEST(ScoreBulletins, TheAnsiBulletinEndsInASauceRecordThatMarksItAsTheDoorsOwn) {
  BulletinModel model = FullModel();
  model.Board = "Night\x1b[2J Owl";
  model.Written = {2026, 12, 16, 21, 5};
  const std::string ansi = BulletinToAnsi(model);
  const std::string shown = Shown(ansi);
  // The end-of-file byte, a comment block of one line, the 128-byte record.
  ASSERT_EQ(ansi.size(), shown.size() + 1 + 5 + 64 + 128);
  const std::string comment = ansi.substr(shown.size() + 1, 69);
  EXPECT_EQ(comment, "COMNT" + std::string("Tarvoline score bulletin: the door rewrites this file.")
                                   .append(10, ' '));
  const std::string sauce = ansi.substr(ansi.size() - 128);
  EXPECT_EQ(sauce.substr(0, 7), "SAUCE00");
  EXPECT_EQ(sauce.substr(7, 35), "Night \x8Dwl BBS - Tarvoline - Hall Of");
  EXPECT_EQ(sauce.substr(42, 20), "Tarvoline           ");
  EXPECT_EQ(sauce.substr(62, 20), "Night?[2J Owl       ");  // the sysop's text, shown
  EXPECT_EQ(sauce.substr(82, 8), "20261216");
  EXPECT_EQ(AnsiBulletinDateAt(ansi), ansi.size() - 128 + 82);
  EXPECT_EQ(Le(sauce, 90, 4), shown.size());
  EXPECT_EQ(sauce[94], 1);  // characters
  EXPECT_EQ(sauce[95], 1);  // ANSI
  EXPECT_EQ(Le(sauce, 96, 2), 80u);
  EXPECT_EQ(Le(sauce, 98, 2), TextLines(BulletinToText(model)).size());
  EXPECT_EQ(sauce[104], 1);  // comment lines
  EXPECT_EQ(sauce.substr(106), std::string(22, '\0'));

  // The door knows its own files by the mark, and nothing else for one.
  const std::string otherSauce = shown + "\x1a" + "SAUCE00" + std::string(121, ' ');
  std::string otherComment = ansi;
  otherComment[shown.size() + 7] = 'X';
  const struct {
    const char* What;
    std::string Bytes;
    bool Own;
  } cases[] = {
      {"the door's own", ansi, true},
      {"another month's", BulletinToAnsi(HallOfFameBulletin(EmptyHallOfFame(Dec16), "Investors",
                                                             "", "Tarvoline", Dec16)), true},
      {"a sysop's art", "\x1b[0;1;33mWelcome to the Night Owl!\x1b[0m\r\n", false},
      {"art with a SAUCE of its own", otherSauce, false},
      {"another comment", otherComment, false},
      {"the colours alone", shown, false},
      {"empty", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AnsiBulletinIsOwn(c.Bytes), c.Own) << c.What;
}

TEST(ScoreBulletins, TheJsonBulletinSaysWhatTheRecordSays) {
  const Json json = Json::parse(BulletinToJson(FullModel()));
  EXPECT_EQ(json["product"], "Tarvoline");
  EXPECT_EQ(json["board"], "Night \u00ecwl BBS");  // CP437 8Dh
  EXPECT_EQ(json["title"], "Night \u00ecwl BBS - Tarvoline - Hall Of Fame");
  EXPECT_EQ(json["label"], "Investors");
  EXPECT_EQ(json["month"], "2026-12");
  EXPECT_EQ(json["allTimeBest"],
            Json::parse(R"({"place":1,"name":"Zo\u00e6","amount":99999,"date":"2025-07-04"})"));
  ASSERT_EQ(json["lastMonth"].size(), 2u);
  EXPECT_EQ(json["lastMonth"][1],
            Json::parse(R"({"place":2,"name":"Last Two","amount":8000,"date":"2026-11-02"})"));
  // All twenty places that hold a result, not only the ten the text shows.
  const Json& list = json["thisMonth"];
  ASSERT_EQ(list.size(), 12u);
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i]["place"], i + 1);
    EXPECT_EQ(list[i]["amount"], 13000 - int(i + 1) * 1000);
  }
  EXPECT_EQ(list[1]["name"], "J\u00f6rg M\u00fcller");
  EXPECT_EQ(list[2]["name"], "Evil?[2J");
  EXPECT_EQ(list[11]["date"], "2026-12-12");
  EXPECT_FALSE(list[0].contains("board"));

  // An empty Hall of Fame: no best, no last month, an empty list; a damaged
  // record's date that is no date is null.
  const Json empty = Json::parse(
      BulletinToJson(HallOfFameBulletin(EmptyHallOfFame(Dec16), "Investors", "", "T", Dec16)));
  EXPECT_TRUE(empty["allTimeBest"].is_null());
  EXPECT_EQ(empty["lastMonth"], Json::array());
  EXPECT_EQ(empty["thisMonth"], Json::array());
  // Only days that are on the calendar are dates.
  const struct {
    HofDate Date;
    const char* Iso;  // nullptr: no date
  } dates[] = {
      {{13, 40, 2026}, nullptr}, {{2, 30, 2026}, nullptr}, {{2, 29, 2026}, nullptr},
      {{4, 31, 2026}, nullptr},  {{0, 1, 2026}, nullptr},  {{2, 29, 2028}, "2028-02-29"},
      {{2, 29, 2000}, "2000-02-29"}, {{2, 29, 1900}, nullptr}, {{12, 31, 2026}, "2026-12-31"},
  };
  for (const auto& d : dates) {
    HallOfFameRecord record = EmptyHallOfFame(Dec16);
    record.At(1) = MakeEntry("Odd", 5, d.Date);
    const Json odd =
        Json::parse(BulletinToJson(HallOfFameBulletin(record, "Investors", "", "T", Dec16)));
    if (d.Iso == nullptr) {
      EXPECT_TRUE(odd["thisMonth"][0]["date"].is_null()) << d.Date.Month << "/" << d.Date.Day;
    } else {
      EXPECT_EQ(odd["thisMonth"][0]["date"], d.Iso);
    }
  }
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(ScoreBulletins, TheHtmlPageShowsEveryTextAsTextAndMarksItselfAsTheDoorsOwn) {
  BulletinModel model = HallOfFameBulletin(FullRecord(), "Investors", "<b>Night & \x8Dwl</b>",
                                           "Tarvoline", Dec16);
  model.Sections[2].Rows[0].Name = "<script>window.pwned=1</script>";
  model.Sections[2].Rows[3].Name = "\"><img src=x onerror='x'>";
  model.Written = {2026, 12, 16, 21, 5};
  const std::string html = BulletinToHtml(model);
  // Markup comes only from the page itself.
  EXPECT_EQ(Count(html, "<script"), 0u);
  EXPECT_EQ(Count(html, "<img"), 0u);
  EXPECT_EQ(Count(html, "<b>"), 0u);
  EXPECT_NE(html.find("<title>&lt;b&gt;Night &amp; \u00ecwl&lt;/b&gt; - Tarvoline - Hall Of Fame"
                      "</title>"),
            std::string::npos);
  EXPECT_NE(html.find("<td class=\"name\">&lt;script&gt;window.pwned=1&lt;/script&gt;</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<td class=\"name\">&quot;&gt;&lt;img src=x onerror=&#39;x&#39;&gt;</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<td class=\"name\">J\u00f6rg M\u00fcller</td>"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"name\">Evil?[2J</td>"), std::string::npos);
  EXPECT_EQ(html.find('\x1b'), std::string::npos);
  // All twelve results of this month (more than the ten of the text), last
  // month's two, the best ever; a table with headers each.
  EXPECT_EQ(Count(html, "<tr><td class=\"place\">"), 12u + 2u + 1u);
  EXPECT_EQ(Count(html, "<th scope=\"col\" class=\"name\">Name</th>"), 3u);
  EXPECT_EQ(Count(html, "class=\"board\""), 0u);
  EXPECT_NE(html.find("<p class=\"month\">December 2026</p>"), std::string::npos);
  EXPECT_EQ(html.substr(HtmlBulletinMomentAt(html), 34), "2026-12-16T21:05\">2026-12-16 21:05");
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">"));

  // An empty list says so; entries with boards get a column of them.
  BulletinModel league = HallOfFameBulletin(EmptyHallOfFame(Dec16), "Investors", "", "T", Dec16);
  league.Sections[2].Rows = {{1, "Ann", 500, 12, 1, 2026, "Night & Day BBS"}};
  const std::string withBoards = BulletinToHtml(league);
  EXPECT_EQ(Count(withBoards, "<p class=\"none\">None yet.</p>"), 2u);
  EXPECT_NE(withBoards.find("<th scope=\"col\" class=\"board\">Board</th>"), std::string::npos);
  EXPECT_NE(withBoards.find("<td class=\"board\">Night &amp; Day BBS</td>"), std::string::npos);

  const struct {
    const char* What;
    std::string Bytes;
    bool Own;
  } cases[] = {
      {"the door's own", html, true},
      {"a sysop's page", "<!DOCTYPE html><html><head><title>Scores</title></head></html>", false},
      {"the mark after the head's title",
       "<html><head><title>x</title><meta name=\"generator\" content=\"Tarvoline score "
       "bulletin\"></head></html>",
       false},
      {"empty", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlBulletinIsOwn(c.Bytes), c.Own) << c.What;
}

TEST(ScoreBulletins, EntriesMayNameTheirBoardAndStillFit80Columns) {
  // A ranking of callers from several boards, as a league fills it: the
  // longest name and board there may be are cut in the text forms alone.
  const std::string longName(40, 'N');
  const std::string longBoard = "The Board With The Longest Name Allowed!";  // 40
  BulletinModel model;
  model.Title = "League - Tarvoline - Standings";
  model.League = 7;
  model.Month = 12;
  model.Year = 2026;
  BulletinSection section;
  section.Key = "standings";
  section.Heading = "- Standings -";
  section.Rows = {{1, "Ann", 500, 12, 1, 2026, "Night Owl BBS"},
                  {2, longName, 2147483647, 12, 31, 2026, longBoard},
                  {3, "Bob", 400, 1, 2, 2026, ""}};
  model.Sections = {section};
  const std::vector<std::string> text = TextLines(BulletinToText(model));
  ASSERT_EQ(text.size(), 6u);
  EXPECT_EQ(text[3], RightAligned("Ann", 30) + "        500  12/1/2026  Night Owl BBS");
  EXPECT_EQ(text[4], std::string(30, 'N') + " 2147483647 12/31/2026  " + longBoard.substr(0, 25));
  EXPECT_EQ(text[4].size(), 79u);
  EXPECT_EQ(text[5], RightAligned("Bob", 30) + "        400   1/2/2026");
  const Json json = Json::parse(BulletinToJson(model));
  EXPECT_EQ(json["league"], 7);
  EXPECT_EQ(json["standings"][0]["board"], "Night Owl BBS");
  EXPECT_EQ(json["standings"][1]["name"], longName);
  EXPECT_EQ(json["standings"][1]["board"], longBoard);
  EXPECT_FALSE(json["standings"][2].contains("board"));
  // The Hall of Fame's own bulletin has no league.
  EXPECT_FALSE(Json::parse(BulletinToJson(FullModel())).contains("league"));
}

// --- the files beside the bulletin ---------------------------------------------

class CompanionFiles : public HofDirTest {
 protected:
  void TearDown() override {
    unsetenv("DVKSCOREFILES");
    HofDirTest::TearDown();
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& file : fs::recursive_directory_iterator(Dir))
      names.insert(fs::relative(file.path(), Dir).string());
    return names;
  }
  test::RunResult Save() {
    NewHallOfFameEntry entry{"Ann", 42, Dec16, false, "", 20};
    return test::Run([&] { SaveHallOfFameEntry(&entry, true, false, "Investors"); });
  }
};

TEST_F(CompanionFiles, WrittenBesideTheBulletinWhateverItsNameUnlessTheSysopSaysNo) {
  struct Case {
    const char* What;
    const char* Setting;   // DVKSCOREFILES, nullptr: unset
    const char* Bulletin;  // below Dir
    std::set<std::string> Files;
  };
  const std::string lock = HofLockFileName;
  const Case cases[] = {
      {"unset: none", nullptr, "TARVHOF.TXT", {"TARVHOF.TXT"}},
      {"empty: none", "", "TARVHOF.TXT", {"TARVHOF.TXT"}},
      {"NONE", "NONE", "TARVHOF.TXT", {"TARVHOF.TXT"}},
      {"only ANSI", "ans", "TARVHOF.TXT", {"TARVHOF.TXT", "TARVHOF.ANS"}},
      {"only JSON", " Json ", "TARVHOF.TXT", {"TARVHOF.TXT", "TARVHOF.JSON"}},
      {"both listed", "ANS,JSON", "TARVHOF.TXT", {"TARVHOF.TXT", "TARVHOF.ANS", "TARVHOF.JSON"}},
      {"the web page", "html", "TARVHOF.TXT", {"TARVHOF.TXT", "TARVHOF.HTM"}},
      {"all three", "ANS,JSON,HTML", "bbs/BULL1.TXT", {"bbs", "bbs/BULL1.TXT", "bbs/BULL1.ANS",
                                                        "bbs/BULL1.JSON", "bbs/BULL1.HTM"}},
      {"a lower-case name", "ANS JSON", "bbs/hof.txt", {"bbs", "bbs/hof.txt", "bbs/hof.ans",
                                                        "bbs/hof.json"}},
      {"a name without .TXT", "JSON,ANS", "bbs/HOFBULL", {"bbs", "bbs/HOFBULL",
                                                          "bbs/HOFBULL.ANS", "bbs/HOFBULL.JSON"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    fs::remove_all(Dir);
    fs::create_directories(Dir / "bbs");
    if (c.Setting != nullptr) {
      setenv("DVKSCOREFILES", c.Setting, 1);
    } else {
      unsetenv("DVKSCOREFILES");
    }
    Start(Dec16);
    DoorSession.BulletinPath = (Dir / c.Bulletin).string();
    ASSERT_TRUE(Save().Returned);
    std::set<std::string> expected = c.Files;
    expected.insert({"TARV.HOF", lock, "bbs"});
    EXPECT_EQ(Names(), expected);
  }
}

TEST_F(CompanionFiles, ALinkedBulletinKeepsItsCompanionsBesideTheLinkAndADeviceHasNone) {
  setenv("DVKSCOREFILES", "ANS,JSON", 1);
  fs::create_directory(Dir / "text");
  fs::create_symlink("text/HOF.TXT", Dir / "TARVHOF.TXT");
  fs::create_symlink("text/HOF.ANS", Dir / "TARVHOF.ANS");  // the sysop linked this one too
  Start(Dec16);
  ASSERT_TRUE(Save().Returned);
  EXPECT_TRUE(fs::is_symlink(Dir / "TARVHOF.ANS"));
  EXPECT_EQ(ReadBytes(Dir / "text" / "HOF.ANS").substr(0, 4), "\x1b[0m");
  EXPECT_TRUE(fs::is_regular_file(Dir / "TARVHOF.JSON"));
  EXPECT_EQ(Json::parse(ReadBytes(Dir / "TARVHOF.JSON"))["thisMonth"][0]["name"], "Ann");

  fs::remove_all(Dir);
  fs::create_directory(Dir);
  Start(Dec16);
  DoorSession.BulletinPath = "/dev/null";
  ASSERT_TRUE(Save().Returned);
  EXPECT_EQ(Names(), (std::set<std::string>{"TARV.HOF", HofLockFileName}));
}

TEST_F(CompanionFiles, ACompanionThatCannotBeWrittenIsNamed) {
  setenv("DVKSCOREFILES", "JSON", 1);
  fs::create_directory(Dir / "TARVHOF.JSON");
  Start(Dec16);
  TakeFakeErrorOutput();
  const test::RunResult result = Save();
  ASSERT_TRUE(result.Ended);
  EXPECT_EQ(result.ExitCode, 5);
  EXPECT_EQ(TakeFakeErrorOutput(), "Runtime I/O error 5 on " + (Dir / "TARVHOF.JSON").string() +
                                       " (Is a directory)\n");
  EXPECT_EQ(ReadRecord().At(1).Amount, 42);
}

TEST_F(CompanionFiles, AFileTheSysopMadeIsNeverReplacedAndNamedOnceInTheLog) {
  // A bulletin directory of a real BBS: the sysop's own ANSI art beside the
  // text bulletin /Y names, and a JSON file of some other program's.
  setenv("DVKSCOREFILES", "ANS,JSON", 1);
  fs::create_directory(Dir / "bull");
  const std::string art = "\x1b[0;1;33mWelcome to the Night Owl!\x1b[0m\r\n";
  const std::string otherJson = "{\"product\": \"Some Other Door\", \"scores\": []}\n";
  WriteBytes(Dir / "bull" / "bull1.ans", art);
  WriteBytes(Dir / "bull" / "BULL1.JSON", otherJson);
  Start(Dec16);
  DoorSession.BulletinPath = (Dir / "bull" / "BULL1.TXT").string();
  ASSERT_TRUE(Save().Returned);
  ASSERT_TRUE(Save().Returned);
  EXPECT_EQ(ReadBytes(Dir / "bull" / "bull1.ans"), art);
  EXPECT_EQ(ReadBytes(Dir / "bull" / "BULL1.JSON"), otherJson);
  EXPECT_NE(ReadBytes(Dir / "bull" / "BULL1.TXT").find("Ann"), std::string::npos);
  EXPECT_EQ(ReadRecord().At(1).Amount, 42);
  const std::string log = ReadBytes(Dir / "DVK.LOG");
  for (const char* name : {"bull1.ans", "BULL1.JSON"}) {
    const std::string said = (Dir / "bull" / name).string() + " was not written by Tarvoline";
    const size_t first = log.find(said);
    EXPECT_NE(first, std::string::npos) << name;
    EXPECT_EQ(log.find(said, first + 1), std::string::npos) << name << " named twice";
  }
  EXPECT_NE(log.find("Tarvoline\r\nA score file left alone at 12:0:0  12/16/2026.\r\n"), std::string::npos);

  // Files the door wrote are its own: an older JSON form (which has no
  // mark but its product) and the ANSI form with its mark are rewritten.
  fs::remove(Dir / "bull" / "bull1.ans");
  WriteBytes(Dir / "bull" / "BULL1.JSON", "{\"product\": \"Tarvoline\", \"thisMonth\": []}");
  NewHallOfFameEntry bob{"Bob", 50, Dec16, false, "", 20};
  ASSERT_TRUE(test::Run([&] { SaveHallOfFameEntry(&bob, true, false, "Investors"); }).Returned);
  ASSERT_TRUE(AnsiBulletinIsOwn(ReadBytes(Dir / "bull" / "BULL1.ANS")));
  NewHallOfFameEntry cy{"Cy", 60, Dec16, false, "", 20};
  ASSERT_TRUE(test::Run([&] { SaveHallOfFameEntry(&cy, true, false, "Investors"); }).Returned);
  EXPECT_NE(ReadBytes(Dir / "bull" / "BULL1.ANS").find("Cy"), std::string::npos);
  EXPECT_EQ(Json::parse(ReadBytes(Dir / "bull" / "BULL1.JSON"))["thisMonth"].size(), 4u);
}

TEST_F(CompanionFiles, TheScoreFilesFollowEveryChangeOfTheRecord) {
  // Ten results hold the places the text bulletin shows; one more at place
  // eleven changes the record, which the JSON form shows whole at once,
  // while the text bulletin (and the ANSI form, which shows what it shows)
  // stay as they were.
  setenv("DVKSCOREFILES", "ANS,JSON", 1);
  HallOfFameRecord record = EmptyHallOfFame(Dec16);
  for (int place = 1; place <= 10; ++place)
    record.At(place) = MakeEntry("P" + std::to_string(place), 1000 - place, Dec16);
  WriteRecord(record);
  Start(Dec16);
  ASSERT_EQ(WriteBulletin(record, "Investors"), 0);
  const std::string text = ReadBytes(BulletinPath());
  const std::string ansi = ReadBytes(Dir / "TARVHOF.ANS");
  // Written on another day: the ANSI form differs only in its SAUCE date.
  SetDate({12, 17, 2026});
  NewHallOfFameEntry eleventh{"Eleventh", 5, Dec16, false, "", 20};
  HallOfFameSaved saved;
  ASSERT_TRUE(test::Run([&] {
                saved = SaveHallOfFameEntry(&eleventh, true, false, "Investors");
              }).Returned);
  EXPECT_EQ(saved.Place, 11);
  EXPECT_FALSE(saved.BulletinWritten);
  EXPECT_EQ(ReadBytes(BulletinPath()), text);
  EXPECT_EQ(ReadBytes(Dir / "TARVHOF.ANS"), ansi);
  const Json json = Json::parse(ReadBytes(Dir / "TARVHOF.JSON"));
  ASSERT_EQ(json["thisMonth"].size(), 11u);
  EXPECT_EQ(json["thisMonth"][10]["name"], "Eleventh");
}

}  // namespace
}  // namespace tarv
