// The command line: every option, the duplicate and order rules, the port
// tables, the time policy and what the session looks like when parsing ends.
#include <filesystem>

#include "door/DoorSetup.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Line.h"
#include "term/Comm.h"
#include "tests/door_setup_fixture.h"

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

using CommandLineTest = DoorSetupTest;

TEST_F(CommandLineTest, NoArgumentsGiveALocalSession) {
  EXPECT_EQ(Parse({}), 0);
  EXPECT_TRUE(DoorSession.LocalMode);
  EXPECT_FALSE(DoorSession.LocalEcho);
  EXPECT_EQ(DoorSession.ScreenLines, 24);
  EXPECT_FALSE(DoorSession.TimeLimitActive);
  EXPECT_EQ(DoorSession.TicksLeft, 1572480);
  EXPECT_EQ(DoorSession.BulletinPath, "/opt/doors/tarv/TARVHOF.TXT");
  EXPECT_EQ(Comm.CommKind, CommNone);
  EXPECT_TRUE(Comm.CommOpened);
}

TEST_F(CommandLineTest, StartOfParsingClearsWhatTheDropFilesSet) {
  DoorSession.TimeLimitActive = true;
  DoorSession.UserNameKnown = true;
  DoorSession.CallerInfoKnown = true;
  DoorSession.ScreenLines = 50;
  EXPECT_EQ(Parse({}), 0);
  EXPECT_FALSE(DoorSession.TimeLimitActive);
  EXPECT_FALSE(DoorSession.UserNameKnown);
  EXPECT_FALSE(DoorSession.CallerInfoKnown);
  EXPECT_EQ(DoorSession.ScreenLines, 24);
}

TEST_F(CommandLineTest, ErrorNumbers) {
  struct Row {
    std::vector<std::string> Arguments;
    int Error;
  };
  const Row rows[] = {
      {{"+"}, 2},
      {{"/"}, 2},
      {{"JUNK"}, 2},
      {{"/Z"}, 2},
      {{"/X"}, 2},
      {{"/Y"}, 2},
      {{"/3"}, 3},
      {{"/8"}, 3},
      {{"/u"}, 3},
      {{"/Z:x"}, 6},
      {{"/Z:"}, 6},
      {{"/Z:30m"}, 6},
      {{"/Z:99999999999"}, 6},
      {{"/Q", "/Q"}, 7},
      {{"/K", "/K"}, 7},
      {{"/B", "/b"}, 7},
      {{"/L", "/L"}, 7},
      {{"/A", "/A:20"}, 7},
      {{"/X:5", "/X:6"}, 7},
      {{"/Z:30", "/Z:40"}, 7},
      {{"/N:ANN", "/N:BOB"}, 7},
      {{"/9", "/9"}, 7},
      {{"/C:1", "/C:2"}, 7},
      {{"/C:1", "/I:4:03F8"}, 7},
      {{"/I:4:03F8", "/C:1"}, 7},
      {{"/Y:/no/such/dir/HOF.TXT"}, 8},
      {{"/Y:"}, 8},
      {{"/X:a"}, 11},
      {{"/X:"}, 11},
      {{"/X:20"}, 12},
      {{"/X:0"}, 12},
      {{"/X:257"}, 12},
      {{"/X:-3"}, 12},
      {{"/C:9"}, 13},
      {{"/C"}, 13},
      {{"/C:0"}, 13},
      {{"/COMX"}, 13},
      {{"/L", "/C:2"}, 16},
      {{"/C:2", "/L"}, 16},
      {{"/L", "/I:3:02F8"}, 16},
      {{"/I:3:02F8", "/L"}, 16},
      {{"/I:3:2F8"}, 17},
      {{"/I"}, 17},
      {{"/I:G:02F8"}, 17},
      {{"/I:3-02F8"}, 17},
      {{"/I:3:02F81"}, 17},
      {{"/I:3"}, 17},
      {{"/I:3:02G8"}, 18},
      {{"/A:x"}, 19},
      {{"/A:70000"}, 19},
      {{"/A:-5"}, 19},
      {{"/A:4"}, 20},
      {{"/A:0"}, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Arguments.back());
    Restart();
    EXPECT_EQ(Parse(row.Arguments), row.Error);
  }
}

TEST_F(CommandLineTest, UnsupportedFormatsNameThemselvesWithTwoBlanks) {
  const std::pair<std::string, std::string> rows[] = {
      {"/3", "Opus-CBCS 1.13  file format not supported yet."},
      {"/8", "Sapphire BBS  file format not supported yet."},
      {"/U", "UBBS  file format not supported yet."},
  };
  for (const auto& [option, message] : rows) {
    fs::remove(LogPath);
    Restart();
    EXPECT_EQ(Parse({option}), 3);
    EXPECT_NE(LogText().find("\r\nERROR 3\r\n" + message + "\r\n\r\n"), std::string::npos);
  }
}

TEST_F(CommandLineTest, BadHexAddressNamesItsFourCharacters) {
  EXPECT_EQ(EndCode([] {
              SetProgramArguments({"/I:3:02G8"});
              ParseCommandLine();
            }),
            255);
  const auto lines = ScreenLines(TakeFakeConsoleOutput());
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[4], "ERROR 18");
  EXPECT_EQ(lines[5], "02G8 is not a valid Hexadecimal address in /I statement.");
}

TEST_F(CommandLineTest, OptionsWithoutValues) {
  EXPECT_EQ(Parse({"/q", "/K", "/B", "/T", "/?", "/L", "/9"}), 0);
  EXPECT_TRUE(DoorSession.QuietMode);
  EXPECT_FALSE(DoorSession.CarrierWatch);
  EXPECT_TRUE(ParseFlags.SeenB);
  EXPECT_TRUE(ParseFlags.SeenL);
  EXPECT_TRUE(ParseFlags.SeenDropFile);
  EXPECT_TRUE(DoorSession.LocalMode);
}

TEST_F(CommandLineTest, TimeCap) {
  struct Row {
    std::string Option;
    int16_t Minutes;
  };
  const Row rows[] = {
      {"/Z:30", 28}, {"/z30", 28}, {"/Z:1", 90}, {"/Z:0", 90}, {"/Z:2", 0},
      {"/Z:3", 1},   {"/Z:200", 90}, {"/Z:258", 0},  // the low eight bits of 258 are 2
      {"/Z:+40", 38},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Option);
    Restart();
    EXPECT_EQ(Parse({row.Option}), 0);
    EXPECT_TRUE(DoorSession.TimeLimitActive);
    EXPECT_EQ(DoorSession.TimeLimitMinutes, row.Minutes);
    EXPECT_EQ(DoorSession.TicksLeft, row.Minutes * 1092);
  }
}

TEST_F(CommandLineTest, HallOfFameLimit) {
  for (int places : {1, 7, 19}) {
    Restart();
    EXPECT_EQ(Parse({"/X:" + std::to_string(places)}), 0);
    EXPECT_EQ(DoorSession.MaxEntriesPerPlayer, places);
  }
  Restart();
  EXPECT_EQ(Parse({"/x5"}), 0);
  EXPECT_EQ(DoorSession.MaxEntriesPerPlayer, 5);
}

TEST_F(CommandLineTest, PlayAgain) {
  struct Row {
    std::string Option;
    uint16_t Minutes;
  };
  for (const Row& row : {Row{"/A", 10}, Row{"/A:", 10}, Row{"/a:5", 5}, Row{"/A25", 25},
                         Row{"/A:65535", 65535}}) {
    SCOPED_TRACE(row.Option);
    Restart();
    DoorSession.ReplayMinMinutes = 99;
    EXPECT_EQ(Parse({row.Option}), 0);
    EXPECT_TRUE(DoorSession.PlayAgainAllowed);
    EXPECT_EQ(DoorSession.ReplayMinMinutes, row.Minutes);
  }
}

TEST_F(CommandLineTest, UserName) {
  EXPECT_EQ(Parse({"/N:JOHN_Q_PUBLIC"}), 0);
  EXPECT_EQ(DoorSession.UserName, "JOHN Q PUBLIC");
  EXPECT_TRUE(DoorSession.UserNameKnown);

  // /N alone changes nothing and leaves room for another N.
  Restart();
  EXPECT_EQ(Parse({"/N", "/N:", "/n:ANN"}), 0);
  EXPECT_EQ(DoorSession.UserName, "ANN");

  Restart();
  EXPECT_EQ(Parse({"/N:" + std::string(45, 'X')}), 0);
  EXPECT_EQ(DoorSession.UserName, std::string(39, 'X'));
}

TEST_F(CommandLineTest, ComPorts) {
  struct Row {
    std::string Option;
    uint16_t Index;
    uint16_t Base;
    uint8_t Irq;
    uint16_t Vector;
    uint8_t PicMask;
  };
  const Row rows[] = {
      {"/C:1", 0, 0x3F8, 4, 0x0C, 0xEF},
      {"/C2", 1, 0x2F8, 3, 0x0B, 0xF7},
      {"/COM2", 1, 0x2F8, 3, 0x0B, 0xF7},
      {"/c:3", 2, 0x3E8, 4, 0x0C, 0xEF},
      {"/C:4", 3, 0x2E8, 3, 0x0B, 0xF7},
      {"/C:5", 4, 0x3F8, 4, 0x0C, 0xEF},  // no standard address: the base stays
      {"/C:8", 7, 0x3F8, 4, 0x0C, 0xEF},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Option);
    Restart();
    EXPECT_EQ(Parse({row.Option}), 0);
    EXPECT_FALSE(DoorSession.LocalMode);
    EXPECT_TRUE(DoorSession.LocalEcho);
    EXPECT_EQ(DoorSession.ComPortIndex, row.Index);
    EXPECT_EQ(DoorSession.UartBase, row.Base);
    EXPECT_EQ(DoorSession.UartIrq, row.Irq);
    EXPECT_EQ(DoorSession.UartVector, row.Vector);
    EXPECT_EQ(DoorSession.UartPicMask, row.PicMask);
    EXPECT_EQ(DoorSession.UartPic2Mask, 0x00);
    EXPECT_FALSE(DoorSession.UartIrqHigh);
    // The line the BBS handed over serves the remote caller.
    EXPECT_EQ(Comm.CommKind, CommFossil);
  }
}

TEST_F(CommandLineTest, InterruptAndAddress) {
  struct Row {
    std::string Option;
    uint8_t Irq;
    uint16_t Base;
    uint16_t Vector;
    uint8_t PicMask;
    uint8_t Pic2Mask;
    bool High;
    const char* Device;  // the built-in driver's device
  };
  // A standard base address names its port, and so the port's device.
  setenv("DVKCOM1", "/dev/com-one", 1);
  setenv("DVKCOM2", "/dev/com-two", 1);
  const Row rows[] = {
      {"/I:3:02F8", 3, 0x2F8, 0x0B, 0xF7, 0x00, false, "/dev/com-two"},
      {"/I3:02F8", 3, 0x2F8, 0x0B, 0xF7, 0x00, false, "/dev/com-two"},
      {"/I:4:02E8", 4, 0x2E8, 0x0C, 0xEF, 0x00, false, "/dev/ttyS3"},  // the address as given
      {"/I:3:03F8", 3, 0x3F8, 0x0B, 0xF7, 0x00, false, "/dev/com-one"},
      {"/I:B:02F8", 11, 0x2F8, 0x73, 0xFB, 0xF7, true, "/dev/com-two"},
      {"/i:f:beef", 15, 0xBEEF, 0x77, 0xFB, 0x7F, true, "/dev/com-one"},  // no port's: COM1's
      {"/I:0:0000", 0, 0x0000, 0x08, 0xFE, 0x00, false, "/dev/com-one"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Option);
    Restart();
    EXPECT_EQ(Parse({row.Option}), 0);
    EXPECT_FALSE(DoorSession.LocalMode);
    EXPECT_EQ(DoorSession.CommFlags & CommInternalOnly, CommInternalOnly);
    EXPECT_EQ(DoorSession.UartIrq, row.Irq);
    EXPECT_EQ(DoorSession.UartBase, row.Base);
    EXPECT_EQ(DoorSession.UartVector, row.Vector);
    EXPECT_EQ(DoorSession.UartPicMask, row.PicMask);
    EXPECT_EQ(DoorSession.UartPic2Mask, row.Pic2Mask);
    EXPECT_EQ(DoorSession.UartIrqHigh, row.High);
    EXPECT_EQ(SerialDevicePath(DoorSession.ComPortIndex, DoorSession.UartBase), row.Device);
  }
  unsetenv("DVKCOM1");
  unsetenv("DVKCOM2");
}

TEST_F(CommandLineTest, BareArguments) {
  struct Row {
    std::vector<std::string> Arguments;
    uint8_t Flags;
    bool Avatar;
  };
  const Row rows[] = {
      {{"F-"}, CommInternalOnly, false},
      {{"f+@"}, CommFossilRequired | CommFossilDeinit, false},
      {{"F-+"}, CommInternalOnly, false},
      {{"F"}, 0, false},
      {{"F@", "F+"}, CommFossilDeinit | CommFossilRequired, false},
      {{"F+", "F+"}, CommFossilRequired, false},  // never a duplicate
      {{"A+"}, 0, true},
      {{"a"}, 0, false},
      {{"AVATAR+", "F-"}, CommInternalOnly, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Arguments.front());
    Restart();
    EXPECT_EQ(Parse(row.Arguments), 0);
    EXPECT_EQ(DoorSession.CommFlags, row.Flags);
    EXPECT_EQ(DoorSession.AvatarAllowed, row.Avatar);
  }
}

TEST_F(CommandLineTest, FossilRequiredWithoutALineIsError31) {
  SetLine(nullptr);
  EXPECT_EQ(Parse({"F+", "/C:1"}), 31);
  EXPECT_NE(LogText().find("Unable to find/initialize FOSSIL driver."), std::string::npos);

  // Local sessions open nothing, so nothing can be missing.
  Restart();
  EXPECT_EQ(Parse({"F+"}), 0);
}

TEST_F(CommandLineTest, BulletinPath) {
  const std::string dir = Dir.string();
  fs::create_directories(Dir / "HOF");
  // A bulletin directory deeper than a DOS path could be.
  const std::string deep = dir + "/" + std::string(90, 'd');
  fs::create_directories(deep);
  struct Row {
    std::string Option;
    std::string Path;
  };
  const Row rows[] = {
      {"/Y:" + dir, dir + "/TARVHOF.TXT"},          // a directory
      {"/Y:" + dir + "/", dir + "/TARVHOF.TXT"},
      {"/Y:" + dir + "\\HOF\\", dir + "/HOF/TARVHOF.TXT"},
      {"/Y" + dir + "\\HOF", dir + "/HOF/TARVHOF.TXT"},
      {"/Y:" + dir + "/HOF/BULLETIN.TXT", dir + "/HOF/BULLETIN.TXT"},  // a file
      {"/Y:" + deep, deep + "/TARVHOF.TXT"},                           // long paths whole
      {"/Y:" + dir + "/" + std::string(90, 'h'), dir + "/" + std::string(90, 'h')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Option);
    Restart();
    EXPECT_EQ(Parse({row.Option}), 0);
    EXPECT_EQ(DoorSession.BulletinPath, row.Path);
  }
  Restart();
  EXPECT_EQ(Parse({"/Y:" + dir + "/*.TXT"}), 8);
}

TEST_F(CommandLineTest, ProgramDirectoryIsKeptWholeInTheBulletinPath) {
  Tasker.ProgramDir = "/srv/" + std::string(90, 'b') + "/";
  EXPECT_EQ(Parse({}), 0);
  EXPECT_EQ(DoorSession.BulletinPath, Tasker.ProgramDir + "TARVHOF.TXT");
}

TEST_F(CommandLineTest, PortTables) {
  struct Row {
    uint16_t Index;
    uint8_t Irq;
    uint16_t Base;
    uint16_t Vector;
    uint8_t PicMask;
  };
  const Row rows[] = {
      {0, 4, 0x3F8, 0x0C, 0xEF}, {1, 3, 0x2F8, 0x0B, 0xF7}, {2, 0, 0x3E8, 0x08, 0xFE},
      {3, 7, 0x2E8, 0x0F, 0x7F}, {0, 8, 0x3F8, 0x70, 0xFB}, {1, 15, 0x2F8, 0x77, 0xFB},
  };
  for (const Row& row : rows) {
    ResetDoorSession();
    DoorSession.ComPortIndex = row.Index;
    DoorSession.UartIrq = row.Irq;
    DoorSession.UartPic2Mask = 0x55;
    DoorSession.UartIrqHigh = true;
    ApplyPortTables();
    EXPECT_EQ(DoorSession.UartBase, row.Base);
    EXPECT_EQ(DoorSession.UartVector, row.Vector);
    EXPECT_EQ(DoorSession.UartPicMask, row.PicMask);
    // Left as they were.
    EXPECT_EQ(DoorSession.UartPic2Mask, 0x55);
    EXPECT_TRUE(DoorSession.UartIrqHigh);
  }
  EXPECT_EQ(IrqPic2MaskTable[8], 0xFE);
  EXPECT_EQ(IrqPic2MaskTable[13], 0xDF);
  EXPECT_EQ(IrqPic2MaskTable[7], 0x00);
}

TEST_F(CommandLineTest, RemovingTheOptionLetter) {
  const std::pair<std::string, std::string> rows[] = {
      {"/Z:30", "30"}, {"/Z30", "30"}, {"/Z::30", ":30"}, {"/Z", ""}, {"/Z:", ""},
  };
  for (auto [argument, rest] : rows) {
    RemoveOptionLetter(argument);
    EXPECT_EQ(argument, rest);
  }
}

TEST_F(CommandLineTest, ArgumentsFromMainSkipTheProgramName) {
  char program[] = "tarvoline";
  char first[] = "/Q";
  char second[] = "/N:ANN";
  char* argv[] = {program, first, second, nullptr};
  SetProgramArguments(3, argv);
  TakeFakeConsoleOutput();
  EXPECT_EQ(EndCode([] { ParseCommandLine(); }), -1);
  EXPECT_TRUE(DoorSession.QuietMode);
  EXPECT_EQ(DoorSession.UserName, "ANN");
}

TEST_F(CommandLineTest, LongArgumentIsCutTo255Characters) {
  EXPECT_EQ(Parse({"/N:" + std::string(300, 'x')}), 0);
  EXPECT_EQ(DoorSession.UserName, std::string(39, 'x'));
  // Only zeros remain of this X value after the cut: 0, out of range (the 5
  // past the cut would have been accepted).
  Restart();
  EXPECT_EQ(Parse({"/X:" + std::string(260, '0') + "5"}), 12);
}

// --- with a drop file: the order of the arguments -----------------------------

class DropFileOrderTest : public CommandLineTest {
 protected:
  // DOOR.SYS (read with /S) with the port on line 1, the name on line 10 and
  // the minutes on line 19.
  void DoorSys(const std::string& port, const std::string& name, int minutes) {
    std::string text;
    for (int line = 1; line <= 52; ++line) {
      std::string value = "x";
      if (line == 1) value = port;
      if (line == 10) value = name;
      if (line == 19) value = std::to_string(minutes);
      if (line == 21) value = "24";
      text += value + "\r\n";
    }
    Write("DOOR.SYS", text);
  }

  // A PCBoard.Sys record (read with /P) for a caller on port 1.
  void PcBoardSys(const std::string& name, int minutes) {
    std::string record(128, ' ');
    record.replace(84, name.size(), name);
    record[109] = static_cast<char>(minutes & 0xFF);
    record[110] = static_cast<char>(minutes >> 8);
    record[125] = '1';
    Write("PCBOARD.SYS", record);
  }

  std::string S() const { return "/S:" + Dir.string(); }
};

TEST_F(DropFileOrderTest, TimeCapOnEitherSideOfTheDropFile) {
  DoorSys("COM0:", "ANN", 60);
  for (const auto& arguments : {std::vector<std::string>{"/Z:30", S()},
                                std::vector<std::string>{S(), "/Z:30"}}) {
    Restart();
    EXPECT_EQ(Parse(arguments), 0);
    EXPECT_TRUE(DoorSession.TimeLimitActive);
    EXPECT_EQ(DoorSession.TimeLimitMinutes, 28);
    EXPECT_EQ(DoorSession.TicksLeft, 28 * 1092);
  }
  // No cap: the drop file's minutes less two; the ceiling of 90 still holds.
  for (const auto& arguments : {std::vector<std::string>{"/Z:1", S()},
                                std::vector<std::string>{S(), "/Z:0"}}) {
    Restart();
    EXPECT_EQ(Parse(arguments), 0);
    EXPECT_EQ(DoorSession.TimeLimitMinutes, 58);
  }
  DoorSys("COM0:", "ANN", 200);
  Restart();
  EXPECT_EQ(Parse({S()}), 0);
  EXPECT_EQ(DoorSession.TimeLimitMinutes, 90);
  EXPECT_EQ(DoorSession.TicksLeft, 90 * 1092);
}

TEST_F(DropFileOrderTest, PortOptionsBeforeAndAfterTheDropFile) {
  // Before: the file's port is not read at all.
  DoorSys("COM1:", "ANN", 60);
  EXPECT_EQ(Parse({"/C:2", S()}), 0);
  EXPECT_EQ(DoorSession.ComPortIndex, 1);
  EXPECT_EQ(DoorSession.UartBase, 0x2F8);
  EXPECT_FALSE(DoorSession.LocalMode);

  // After: C replaces the file's port...
  Restart();
  EXPECT_EQ(Parse({S(), "/C:4"}), 0);
  EXPECT_EQ(DoorSession.ComPortIndex, 3);
  EXPECT_EQ(DoorSession.UartBase, 0x2E8);

  // ...unless the file said the caller is local: then it is ignored.
  DoorSys("COM0:", "ANN", 60);
  Restart();
  EXPECT_EQ(Parse({S(), "/C:2"}), 0);
  EXPECT_TRUE(DoorSession.LocalMode);
  EXPECT_FALSE(DoorSession.LocalEcho);
  EXPECT_FALSE(ParseFlags.SeenC);
  Restart();
  EXPECT_EQ(Parse({S(), "/I:3:02F8", "/C:1"}), 0);  // ignored, so no duplicate either
  EXPECT_TRUE(DoorSession.LocalMode);

  // L after a remote caller's file still makes the session local.
  DoorSys("COM2:", "ANN", 60);
  Restart();
  EXPECT_EQ(Parse({S(), "/L"}), 0);
  EXPECT_TRUE(DoorSession.LocalMode);
  Restart();
  EXPECT_EQ(Parse({S()}), 0);
  EXPECT_FALSE(DoorSession.LocalMode);
  EXPECT_EQ(DoorSession.ComPortIndex, 1);
  EXPECT_EQ(DoorSession.UartIrq, 3);
  EXPECT_EQ(DoorSession.UartBase, 0x2F8);
  EXPECT_EQ(DoorSession.UartVector, 0x0B);
}

TEST_F(DropFileOrderTest, NameOptionAgainstTextAndRecordFiles) {
  DoorSys("COM0:", "JOHN SMITH", 60);
  EXPECT_EQ(Parse({"/N:ANN", S()}), 0);
  EXPECT_EQ(DoorSession.UserName, "JOHN SMITH");  // the text file overwrites it
  Restart();
  EXPECT_EQ(Parse({S(), "/N:ANN_LEE"}), 0);
  EXPECT_EQ(DoorSession.UserName, "ANN LEE");

  PcBoardSys("JOHN SMITH", 30);
  Restart();
  EXPECT_EQ(Parse({"/N:ANN", "/P:" + Dir.string()}), 0);
  EXPECT_EQ(DoorSession.UserName, "ANN");  // a record file leaves it
  EXPECT_TRUE(DoorSession.UserNameKnown);
  EXPECT_TRUE(DoorSession.PcbSysWriteBack);
  Restart();
  EXPECT_EQ(Parse({"/P:" + Dir.string(), "/N:ANN"}), 0);
  EXPECT_EQ(DoorSession.UserName, "ANN");
}

TEST_F(DropFileOrderTest, NamesComeOutWithoutControlBytes) {
  // Whatever the drop file or /N holds, no control byte goes on to a screen:
  // each is shown as "?"; CP437 letters stay.
  struct Case {
    const char* What;
    std::string Name;  // in DOOR.SYS, or after /N:
    bool ByOption;
    std::string Shown;
  };
  const Case cases[] = {
      {"escape sequences, bell, NUL, DEL", std::string("JOHN\x1b[2J\x1b" "c\x07\0\x7f X", 15),
       false, "JOHN?[2J?c??? X"},
      {"CP437 letters", "J\x94RG M\x81LLER", false, "J\x94RG M\x81LLER"},
      {"by the option", "ANN\x1b[5m", true, "ANN?[5m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Restart();
    DoorSys("COM0:", c.ByOption ? "JOHN SMITH" : c.Name, 60);
    EXPECT_EQ(Parse(c.ByOption ? std::vector<std::string>{S(), "/N:" + c.Name}
                               : std::vector<std::string>{S()}),
              0);
    EXPECT_EQ(DoorSession.UserName, c.Shown);
  }
}

TEST_F(DropFileOrderTest, TheDailyEventTakesOnlyTheHallOfFamesOptions) {
  // The BBS's usual command line with /E anywhere in it: the drop file, the
  // line and the time are passed over (a missing drop file is no error);
  // /Y and /X act.
  fs::create_directory(Dir / "bbs");
  EXPECT_EQ(Parse({"/S:" + (Dir / "nowhere").string(), "/C:2", "/Y:" + (Dir / "bbs").string(),
                   "/X:3", "/e"}),
            0);
  EXPECT_TRUE(ParseFlags.DailyEvent);
  EXPECT_EQ(DoorSession.BulletinPath, (Dir / "bbs" / "TARVHOF.TXT").string());
  EXPECT_EQ(DoorSession.MaxEntriesPerPlayer, 3);
  EXPECT_TRUE(DoorSession.LocalMode);
  EXPECT_FALSE(DoorSession.TimeLimitActive);
  Restart();
  EXPECT_EQ(Parse({"/E"}), 0);
  EXPECT_EQ(DoorSession.BulletinPath, "/opt/doors/tarv/TARVHOF.TXT");

  // A bad /Y before /E: the log's entry, one line on the standard error, no
  // screen and no pause.
  Restart();
  SetProgramArguments({"/Y:" + (Dir / "nowhere" / "x").string(), "/E"});
  TakeFakeConsoleOutput();
  TakeFakeErrorOutput();
  const int64_t start = NowMs();
  EXPECT_EQ(EndCode([] { ParseCommandLine(); }), 255);
  EXPECT_EQ(NowMs(), start);
  EXPECT_EQ(TakeFakeConsoleOutput(), "");
  EXPECT_EQ(TakeFakeErrorOutput(),
            "Tarvoline: ERROR 8: Path/Filename for Hall of Fame is not valid.\n");
  EXPECT_NE(LogText().find("ERROR 8\r\nPath/Filename for Hall of Fame is not valid.\r\n\r\n"),
            std::string::npos);
}

TEST_F(DropFileOrderTest, OneDropFileOnly) {
  DoorSys("COM0:", "ANN", 60);
  EXPECT_EQ(Parse({S(), "/D:" + Dir.string()}), 7);
  Restart();
  EXPECT_EQ(Parse({S(), "/9"}), 7);
  Restart();
  EXPECT_EQ(Parse({"/9", S()}), 7);
}

TEST_F(DropFileOrderTest, MissingDropFileNamesItsPath) {
  EXPECT_EQ(Parse({"/R1:" + Dir.string() + "\\"}), 4);
  EXPECT_NE(LogText().find("Unable to find " + Dir.string()), std::string::npos);
  EXPECT_NE(LogText().find("DorInfo1.Def.  Check implementation or notify Sysop."),
            std::string::npos);
  EXPECT_EQ(ParseFlags.NodeDigit, '1');
}

TEST_F(CommandLineTest, DoorSetupResolvesTheLogBeforeParsing) {
  fs::create_directories(Dir / "LOGS");
  setenv("DVKLOG", (Dir / "LOGS").string().c_str(), 1);
  SetProgramArguments({"/Z:x"});
  EXPECT_EQ(EndCode([] { DoorSetupInit(); }), 255);
  unsetenv("DVKLOG");
  EXPECT_NE(Read((Dir / "LOGS" / "DVK.LOG").string()).find("ERROR 6"), std::string::npos);
}

}  // namespace
}  // namespace tarv::test
