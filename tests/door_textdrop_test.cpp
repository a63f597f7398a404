// Text drop files: every format read from a hand-written file as today's
// BBSes write it, the line ends and name cases of this system, the time
// policy, the order rules of the options, GTUSER.BBS and the fatal errors.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/door_dropfile_fixture.h"

namespace tarv::droptest {
namespace {

using TextDropTest = DropFileTest;

TEST_F(TextDropTest, EveryFormatFillsTheSession) {
  struct Case {
    const char* Folder;
    char Letter;
    const char* FileName;  // as the command line names it
    TextLayout Layout;
    const char* Session;
  };
  const Case cases[] = {
      // 52 lines, CR LF, "COM1:": 45 minutes less two, 25 lines less one.
      {"doorsys52", 'S', "Door.Sys", DoorSysFullLayout,
       "name=John Smith info=(unknown) minutes=43 lines=24 remote=1 droplocal=0 port=0 irq=4"},
      // 31 lines and blank ones, LF, lower-case door.sys, "COM2" without a colon.
      {"doorsys31", 'S', "Door.Sys", DoorSysFullLayout,
       "name=Mary Jones info=(unknown) minutes=90 lines=49 remote=1 droplocal=0 port=1 irq=3"},
      // CR line ends only; "COM0:" is a local caller; 5 minutes give 8.
      {"doorsyslocal", 'S', "Door.Sys", DoorSysFullLayout,
       "name=Sysop info=(unknown) minutes=8 lines=23 remote=0 droplocal=1 port=0 irq=4"},
      {"doorsysshort", 'D', "Door.Sys", DoorSysShortLayout,
       "name=JANE DOE info=(unknown) minutes=28 lines=24 remote=1 droplocal=0 port=3 irq=3"},
      // Lower-case dorinfo1.def with 13 lines: first and last name joined.
      {"dorinfo13", 'R', "DorInfo1.Def", DorInfoLayout,
       "name=JOHN SMITH info=(unknown) minutes=43 lines=24 remote=1 droplocal=0 port=0 irq=4"},
      // 12 lines, LF, Ctrl-Z at the end, a caller known by one name.
      {"dorinfo12", 'R', "DoorInfo.Def", DorInfoLayout,
       "name=GANDALF info=(unknown) minutes=18 lines=24 remote=1 droplocal=0 port=1 irq=3"},
      // Seconds: 3600 is 60 minutes, 58 usable.
      {"chain", '4', "Chain.Txt", ChainLayout,
       "name=JSMITH info=#17 John Smith minutes=58 lines=24 remote=1 droplocal=0 port=1 irq=3"},
      {"curruser", '5', "CurrUser.BBS", CurrUserLayout,
       "name=PETER PAN info=(unknown) minutes=59 lines=24 remote=1 droplocal=0 port=2 irq=4"},
      // Port 1 on line 6, but a speed of 0 on line 5 says local.
      {"sfdoors", '6', "SFDoors.Dat", SfDoorsLayout,
       "name=WENDY DARLING info=#231 minutes=13 lines=24 remote=1 droplocal=1 port=0 irq=4"},
      {"userinfo", 'F', "UserInfo.Txt", UserInfoLayout,
       "name=TOM THUMB info=(unknown) minutes=28 lines=24 remote=1 droplocal=0 port=2 irq=4"},
      // Line 21 reads LOCAL: no port character at column 4, but local.
      {"callinfo1", 'G', "CallInfo.BBS", CallInfoFirstLayout,
       "name=RED RIDING info=(unknown) minutes=23 lines=24 remote=0 droplocal=1 port=0 irq=4"},
      {"callinfo2", 'W', "CallInfo.BBS", CallInfoSecondLayout,
       "name=HANSEL GRETEL info=(unknown) minutes=42 lines=42 remote=1 droplocal=0 port=3 irq=3"},
      {"info", 'H', "Info.Txt", InfoTxtLayout,
       "name=SNOW WHITE info=(unknown) minutes=31 lines=24 remote=0 droplocal=1 port=0 irq=4"},
      // 599 seconds are 9 minutes: below ten, so 8.
      {"number", 'M', "Number.Txt", NumberLayout,
       "name=ALI BABA info=(unknown) minutes=8 lines=24 remote=1 droplocal=0 port=3 irq=3"},
      // The node digit was taken off the argument by the command line.
      {"jumper", '2', "Jumper3.Dat", JumperLayout,
       "name=JACK BEANSTALK info=#88 Jack Beanstalk minutes=10 lines=24 remote=1 droplocal=0 "
       "port=0 irq=4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Folder);
    ResetDoorSession();
    ResetCommandLine();
    ResetDropFileState();
    ParseFlags.CurrentArgument = Option(c.Letter, FixtureDir(c.Folder));
    ReadTextDropFile(c.FileName, c.Layout);
    EXPECT_EQ(SessionText(), c.Session);
    EXPECT_TRUE(ParseFlags.SeenDropFile);
    EXPECT_TRUE(DoorSession.DropFilePath.empty());  // only record files are written back
  }
}

TEST_F(TextDropTest, LinesEndInCrLfLfOrCrAndPastTheEndReadEmpty) {
  Write("MIXED.TXT", "one\r\ntwo\nthree\rfour\r\n\r\n" + std::string(300, 'x') + "\nlast");
  DropFiles.Path = DropFiles.PathOnDisk = (Dir / "MIXED.TXT").string();
  const std::vector<std::string> expected = {"one", "two", "three", "four", "",
                                             std::string(255, 'x'), "last", "", ""};
  for (size_t n = 1; n <= expected.size(); ++n) {
    ReadDropLine(static_cast<uint8_t>(n));
    EXPECT_EQ(DropFiles.Line, expected[n - 1]) << "line " << n;
  }
  ReadDropLine(255);
  EXPECT_EQ(DropFiles.Line, "");
  // Lines may be asked for in any order.
  ReadDropLine(3);
  EXPECT_EQ(DropFiles.Line, "three");
}

TEST_F(TextDropTest, AHugeFileKeepsNoMoreThanTheLinesAReaderCanAskFor) {
  // Megabytes of one line, a CR LF split across two reads of the file, a
  // hundred thousand lines more: the readers keep the 255 lines a line
  // number can name, each cut to 255 characters, and nothing else.
  std::string text = "COM1:" + std::string(3000000, 'x') + "\r\n";
  text += std::string(65536 - 1 - text.size() % 65536, 'y') + "\r\nsecond\r\n";
  for (int line = 4; line <= 100000; ++line) text += "line " + std::to_string(line) + "\r\n";
  Write("DOOR.SYS", text);
  DropFiles.Path = DropFiles.PathOnDisk = (Dir / "DOOR.SYS").string();
  ReadDropLine(1);
  EXPECT_EQ(DropFiles.Line, "COM1:" + std::string(250, 'x'));
  EXPECT_LE(DropFiles.Content.size(), 255u * 256u);
  const std::pair<uint8_t, std::string> lines[] = {
      {2, std::string(255, 'y')}, {3, "second"}, {4, "line 4"}, {255, "line 255"}};
  for (const auto& [n, expected] : lines) {
    ReadDropLine(n);
    EXPECT_EQ(DropFiles.Line, expected) << "line " << int(n);
  }
}

TEST_F(TextDropTest, BytesPassThroughUnchanged) {
  // A CP437 name and a NUL inside a line stay as they are.
  Write("DOOR.SYS", "COM1:\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
                    "J\x94rg M\x81ller\x01\r\n"
                    "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n30\r\n\r\n25\r\n");
  ParseFlags.CurrentArgument = Option('S', Dir);
  ReadTextDropFile("Door.Sys", DoorSysFullLayout);
  EXPECT_EQ(DoorSession.UserName, "J\x94rg M\x81ller\x01");
}

TEST_F(TextDropTest, NameIsTakenAsItStandsAndCutTo39) {
  Write("DOOR.SYS", "  " + std::string(50, 'N') + "\r\n2\r\n2400\r\n30\r\n");
  ParseFlags.CurrentArgument = "/D:" + Dir.string();
  ReadTextDropFile("Door.Sys", DoorSysShortLayout);
  EXPECT_EQ(DoorSession.UserName, "  " + std::string(37, 'N'));
}

TEST_F(TextDropTest, DirectoryWithBackslashesAndWithoutOne) {
  // The sysop's directory may use "\" and end in a separator or not; the
  // file is found whatever its case (DOOR.SYS for Door.Sys).
  const std::string slashed = FixtureDir("doorsys52").string();
  std::string dos = slashed;
  for (char& ch : dos)
    if (ch == '/') ch = '\\';
  struct Case {
    std::string Argument;
    std::string Path;  // the located path keeps the sysop's separators
  };
  const Case cases[] = {
      {"/S:" + dos, dos + "\\Door.Sys"},
      {"/S" + dos + "\\", dos + "\\Door.Sys"},
      {"/s:" + slashed + "/", slashed + "/Door.Sys"},
      {"/S" + slashed, slashed + "/Door.Sys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Argument);
    ResetDoorSession();
    ResetCommandLine();
    ParseFlags.CurrentArgument = c.Argument;
    ReadTextDropFile("Door.Sys", DoorSysFullLayout);
    EXPECT_EQ(DoorSession.UserName, "John Smith");
    EXPECT_EQ(DropFiles.Path, c.Path);
  }
}

TEST_F(TextDropTest, WithoutDirectoryTheCurrentOneIsUsed) {
  const fs::path before = fs::current_path();
  fs::current_path(FixtureDir("doorsys52"));
  ParseFlags.CurrentArgument = "/S";
  ReadTextDropFile("Door.Sys", DoorSysFullLayout);
  fs::current_path(before);
  EXPECT_EQ(DropFiles.Path, "Door.Sys");
  EXPECT_EQ(DoorSession.UserName, "John Smith");
}

TEST_F(TextDropTest, TimePolicy) {
  struct Case {
    int16_t Minutes;
    bool SeenZ;
    uint8_t ZMinutes;
    int16_t Expected;
  };
  const Case cases[] = {
      {45, false, 0, 43},   {10, false, 0, 8},    {11, false, 0, 9},   {9, false, 0, 8},
      {5, false, 0, 8},     {0, false, 0, 8},     {-30, false, 0, 8},  {92, false, 0, 90},
      {200, false, 0, 90},  {32767, false, 0, 90},
      {60, true, 30, 28},   {20, true, 30, 18},   {60, true, 2, 0},     // Z caps at Z - 2
      {60, true, 0, 58},    {60, true, 1, 58},    {200, true, 0, 90},  // 0 and 1: no cap
  };
  for (const Case& c : cases) {
    ResetDoorSession();
    ResetCommandLine();
    ParseFlags.SeenZ = c.SeenZ;
    ParseFlags.ZMinutes = c.ZMinutes;
    SetTimeLimit(c.Minutes);
    EXPECT_TRUE(DoorSession.TimeLimitActive);
    EXPECT_EQ(DoorSession.TimeLimitMinutes, c.Expected)
        << c.Minutes << " minutes, Z " << int{c.ZMinutes} << (c.SeenZ ? "" : " not given");
  }
}

TEST_F(TextDropTest, TimeAndScreenLengthValues) {
  // Door.Sys, full layout: line 19 minutes, line 21 screen length.
  struct Case {
    const char* Minutes;
    const char* Lines;
    int16_t ExpectedMinutes;
    int ExpectedLines;
  };
  const Case cases[] = {
      {" 45 ", "25", 43, 24},      {"45.9", "50", 43, 49},  {"+60", "23", 58, 23},
      {"1.2e2", "24", 90, 24},     {"-5", "0", 8, 0},       {"1e999", "280", 90, 24},  // 280 & FFh is 24
      {"99999999", "-1", 90, 254},  // held at the 16-bit end, not wrapped to a few minutes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Minutes) + " / " + c.Lines);
    ResetDoorSession();
    ResetCommandLine();
    std::string file;
    for (int line = 1; line <= 21; ++line) {
      if (line == 1) file += "COM1:";
      if (line == 10) file += "CALLER";
      if (line == 19) file += c.Minutes;
      if (line == 21) file += c.Lines;
      file += "\r\n";
    }
    Write("DOOR.SYS", file);
    ParseFlags.CurrentArgument = Option('S', Dir);
    ReadTextDropFile("Door.Sys", DoorSysFullLayout);
    EXPECT_EQ(DoorSession.TimeLimitMinutes, c.ExpectedMinutes);
    EXPECT_EQ(DoorSession.ScreenLines, c.ExpectedLines);
  }
}

TEST_F(TextDropTest, PortCharacterRule) {
  struct Case {
    char Character;
    const char* Session;
  };
  const Case cases[] = {
      {'0', "remote=0 droplocal=1 port=0 irq=4"}, {'1', "remote=1 droplocal=0 port=0 irq=4"},
      {'2', "remote=1 droplocal=0 port=1 irq=3"}, {'3', "remote=1 droplocal=0 port=2 irq=4"},
      {'4', "remote=1 droplocal=0 port=3 irq=3"}, {'5', "remote=0 droplocal=0 port=0 irq=4"},
      {'L', "remote=0 droplocal=0 port=0 irq=4"}, {'\0', "remote=0 droplocal=0 port=0 irq=4"},
  };
  for (const Case& c : cases) {
    ResetDoorSession();
    ResetCommandLine();
    ApplyPortCharacter(c.Character);
    const std::string text = SessionText();
    EXPECT_EQ(text.substr(text.find("remote=")), c.Session) << "character " << int{c.Character};
  }
}

TEST_F(TextDropTest, ShortPortLineCountsAsAnotherCharacter) {
  // Line 1 "COM" has no fourth column: the session stays local.
  Write("DOOR.SYS", "COM\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nBOB\r\n"
                    "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n30\r\n\r\n24\r\n");
  ParseFlags.CurrentArgument = Option('S', Dir);
  ReadTextDropFile("Door.Sys", DoorSysFullLayout);
  EXPECT_EQ(SessionText(),
            "name=BOB info=(unknown) minutes=28 lines=24 remote=0 droplocal=0 port=0 irq=4");
}

TEST_F(TextDropTest, PortOptionsBeforeTheFileSkipItsPortLine) {
  // /C:1 came first: Door.Sys's COM2 is not read (port 0, IRQ 4 stay).
  ParseFlags.SeenC = true;
  ParseFlags.CurrentArgument = Option('S', FixtureDir("doorsys31"));
  ReadTextDropFile("Door.Sys", DoorSysFullLayout);
  EXPECT_EQ(SessionText(),
            "name=Mary Jones info=(unknown) minutes=90 lines=49 remote=0 droplocal=0 port=0 irq=4");

  // /L came first: Chain.Txt's port line 21 is not read, but line 15 (local
  // when it begins with 0) still is.
  ResetDoorSession();
  ResetCommandLine();
  ParseFlags.SeenL = true;
  Write("CHAIN.TXT", "5\r\nALIAS\r\nReal Name\r\n\r\n\r\n\r\n\r\n\r\n80\r\n24\r\n"
                     "\r\n\r\n\r\n\r\n 0 \r\n600\r\n\r\n\r\n\r\n\r\n2\r\n");
  ParseFlags.CurrentArgument = Option('4', Dir);
  ReadTextDropFile("Chain.Txt", ChainLayout);
  EXPECT_EQ(SessionText(),
            "name=ALIAS info=#5 Real Name minutes=8 lines=24 remote=0 droplocal=1 port=0 irq=4");
}

TEST_F(TextDropTest, ZBeforeTheFileCapsItsTime) {
  ParseFlags.SeenZ = true;
  ParseFlags.ZMinutes = 30;
  ParseFlags.CurrentArgument = Option('R', FixtureDir("dorinfo13"));
  ReadTextDropFile("DorInfo1.Def", DorInfoLayout);
  EXPECT_EQ(DoorSession.TimeLimitMinutes, 28);
}

TEST_F(TextDropTest, NameOptionBeforeTheFileIsReplaced) {
  ParseFlags.SeenN = true;
  DoorSession.UserName = "FROM OPTION";
  DoorSession.UserNameKnown = true;
  ParseFlags.CurrentArgument = Option('S', FixtureDir("doorsys52"));
  ReadTextDropFile("Door.Sys", DoorSysFullLayout);
  EXPECT_EQ(DoorSession.UserName, "John Smith");
}

TEST_F(TextDropTest, WordOfLine) {
  struct Case {
    const char* Line;
    uint8_t N;
    const char* Word;
  };
  const Case cases[] = {
      {"12 JOHN ; X 2400 A B 45", 1, "12"}, {"12 JOHN ; X 2400 A B 45", 3, ";"},
      {"12 JOHN ; X 2400 A B 45", 8, "45"}, {"a   b    c", 2, "b"},
      {"a   b    c", 3, "c"},
      {"a b", 5, "b"},     // no blank left: the last word stays
      {" lead x", 1, ""},  // a leading blank makes an empty first word
      {" lead x", 2, "lead"}, {"", 4, ""},  {"trail   ", 2, ""},
      {"w", 255, "w"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WordOfLine(c.Line, c.N), c.Word) << '"' << c.Line << "\" word " << int{c.N};
}

TEST_F(TextDropTest, GtUser) {
  // Word 3 ";" means no last name; word 5 without LOCAL is a caller on
  // port 1.
  ParseFlags.CurrentArgument = Option('0', FixtureDir("gtuser"));
  ReadGtUser();
  EXPECT_EQ(SessionText(),
            "name=JOHN info=(unknown) minutes=43 lines=24 remote=1 droplocal=0 port=0 irq=4");
  EXPECT_EQ(DropFiles.GtUserPath, (FixtureDir("gtuser") / "GTUSER.BBS").string());

  // Several blanks between words, a lower-case file, LOCAL, 300.5 minutes.
  ResetDoorSession();
  ResetCommandLine();
  ParseFlags.CurrentArgument = Option('0', FixtureDir("gtuserlocal"));
  ReadGtUser();
  EXPECT_EQ(SessionText(),
            "name=MARY JONES info=(unknown) minutes=90 lines=24 remote=0 droplocal=1 port=0 irq=4");
}

TEST_F(TextDropTest, GtUserDoesNotStepAsideForPortOptions) {
  // Unlike the other readers: after /C:3 the caller is still remote (the
  // port stays the option's), after /L too.
  Write("GTUSER.BBS", "1 ANN LEE X 9600 A B 20\r\n");
  ParseFlags.SeenC = true;
  DoorSession.ComPortIndex = 2;
  ParseFlags.CurrentArgument = Option('0', Dir);
  ReadGtUser();
  EXPECT_EQ(SessionText(),
            "name=ANN LEE info=(unknown) minutes=18 lines=24 remote=1 droplocal=0 port=2 irq=4");

  ResetDoorSession();
  ResetCommandLine();
  ParseFlags.SeenL = true;
  DoorSession.ComPortIndex = 3;
  ParseFlags.CurrentArgument = Option('0', Dir);
  ReadGtUser();
  EXPECT_FALSE(DoorSession.LocalMode);
  EXPECT_EQ(DoorSession.ComPortIndex, 0);
}

TEST_F(TextDropTest, FatalErrors) {
  const std::string dir = Dir.string();
  Write("DOOR.SYS", "COM1:\r\nx\r\nx\r\n\r\n");                // short layout: line 4 empty
  Write("CHAIN.TXT", "1\r\nA\r\nB\r\n\r\n\r\n\r\n\r\n\r\n80\r\nabc\r\n"
                     "\r\n\r\n\r\n\r\n1\r\n600\r\n");         // screen length "abc"
  Write("NUMBER.TXT", "ALI\r\n\r\n\r\n45 minutes\r\n4\r\n");  // time not a number
  Write("GTUSER.BBS", "1 A B X 2400 A B 4S\r\n");               // word 8 not a number
  struct Case {
    std::string Argument;
    std::function<void()> Read;
    std::string Entry;
  };
  const Case cases[] = {
      {"/D:" + dir, [] { ReadTextDropFile("Door.Sys", DoorSysShortLayout); },
       "ERROR 5: Error in " + dir + "/Door.Sys.  Check implementation."},
      {"/4:" + dir, [] { ReadTextDropFile("Chain.Txt", ChainLayout); },
       "ERROR 5: Error in " + dir + "/Chain.Txt.  Check implementation."},
      {"/M:" + dir, [] { ReadTextDropFile("Number.Txt", NumberLayout); },
       "ERROR 5: Error in " + dir + "/Number.Txt.  Check implementation."},
      {"/0:" + dir, [] { ReadGtUser(); },
       "ERROR 5: Error in " + dir + "/GTUSER.BBS.  Check implementation."},
      {"/H:" + dir, [] { ReadTextDropFile("Info.Txt", InfoTxtLayout); },
       "ERROR 4: Unable to find " + dir + "/Info.Txt.  Check implementation or notify Sysop."},
      {"/R:" + dir + "/nope", [] { ReadTextDropFile("DorInfo1.Def", DorInfoLayout); },
       "ERROR 9: " + dir + "/nope/ is not a valid path."},
      {"/R:" + dir + "\\nope", [] { ReadTextDropFile("DorInfo1.Def", DorInfoLayout); },
       "ERROR 9: " + dir + "\\nope\\ is not a valid path."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Argument);
    fs::remove(Dir / "DVK.LOG");
    ResetDoorSession();
    ResetCommandLine();
    ParseFlags.CurrentArgument = c.Argument;
    const Fatal fatal = FatalOf(c.Read);
    EXPECT_EQ(fatal.ExitCode, 255);
    EXPECT_EQ(fatal.Entry, c.Entry);
  }
}

TEST_F(TextDropTest, ADropFileFromWellBeforeTheStartIsNamedInTheLog) {
  // A door entry naming the wrong drop file reads one left by an earlier
  // run: once it was written more than an hour before the start, the error
  // log says so with its age. The start is the fake clock's.
  SetFakeDateTime(LocalDateTime{2026, 3, 7, 9, 5, 3, 0});
  Tasker.StartSeconds = WallClockSeconds();
  AdvanceFakeClock(2000);  // the drop file is read a moment after the start
  const fs::path path = Dir / "DOOR.SYS";
  const std::string old = " was last written ";
  struct Case {
    int64_t Before;   // seconds the file was written before the start
    const char* Age;  // as the log gives it, or nullptr for no entry
  };
  const Case cases[] = {
      {-600, nullptr},  // written after the start (another machine's clock)
      {5, nullptr},     // as a BBS writes it, just before the start
      {3600, nullptr},  // an hour is not yet more than an hour
      {3661, "61 minutes"},
      {2 * 3600, "2 hours"},
      {3 * 86400 + 5 * 3600, "3 days"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Before);
    Write("DOOR.SYS", "JOHN SMITH\r\n2\r\n2400\r\n30\r\n");
    fs::last_write_time(path, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(
                                  std::chrono::seconds(Tasker.StartSeconds - c.Before))));
    fs::remove(Dir / "DVK.LOG");
    ResetCommandLine();
    ParseFlags.CurrentArgument = Option('D', Dir);
    ReadTextDropFile("Door.Sys", DoorSysShortLayout);
    EXPECT_EQ(DoorSession.UserName, "JOHN SMITH") << "the file is read all the same";
    std::ifstream in(Dir / "DVK.LOG", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (c.Age == nullptr) {
      EXPECT_EQ(log, "");
      continue;
    }
    EXPECT_EQ(log, "Tarvoline\r\nOld drop file read at 9:5:5  3/7/2026.\r\n" + path.string() +
                       old + c.Age +
                       " before the door started. A drop file left by an earlier run is the "
                       "usual cause: check the drop-file option and directory on the door's "
                       "command line.\r\n\r\n");
  }
}

TEST_F(TextDropTest, SecondDropFileIsRefused) {
  ParseFlags.CurrentArgument = Option('S', FixtureDir("doorsys52"));
  ReadTextDropFile("Door.Sys", DoorSysFullLayout);
  ParseFlags.CurrentArgument = Option('R', FixtureDir("dorinfo13"));
  const Fatal fatal = FatalOf([] { ReadTextDropFile("DorInfo1.Def", DorInfoLayout); });
  EXPECT_EQ(fatal.Entry, "ERROR 7: Duplicate directives.");
  EXPECT_EQ(DoorSession.UserName, "John Smith") << "nothing of the second file was read";
}

}  // namespace
}  // namespace tarv::droptest
