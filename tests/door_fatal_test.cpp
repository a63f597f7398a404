// Fatal start-up errors: the numbered screen for the sysop, the five-line
// entry in the error log, the pause, exit code 255; and where DVKLOG puts the
// log.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/Clock.h"
#include "term/FileAccess.h"
#include "term/LocalVideo.h"
#include "term/Output.h"
#include "tests/door_setup_fixture.h"

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

// The screen a fatal error shows, message line included when there is one.
Lines ExpectedScreen(int code, const std::string& message, const std::string& logName) {
  Lines lines = {"Tarvoline version 1.07.", "", "Abnormal termination of program:", "",
                 "ERROR " + std::to_string(code)};
  if (!message.empty()) lines.push_back(message);
  for (const std::string& line :
       {std::string(), std::string("Check BBSINFO.DOC for proper installation of this program."),
        std::string("Report error message to SysOp."), std::string(),
        "Error saved in " + logName + ".", std::string("Now returning to BBS.")}) {
    lines.push_back(line);
  }
  return lines;
}

std::string ExpectedEntry(int code, const std::string& message) {
  return "Tarvoline\r\nAbnormal termination of program at 9:5:3  3/7/2026.\r\nERROR " +
         std::to_string(code) + "\r\n" + message + "\r\n\r\n";
}

class FatalErrorTest : public DoorSetupTest {};

TEST_F(FatalErrorTest, EveryMessageOnScreenAndInTheLog) {
  struct Row {
    uint8_t Code;
    std::string Text;
    std::string Message;
  };
  const Row rows[] = {
      {2, "", "Unknown or incorrect argument on command line."},
      {3, "Opus-CBCS 1.13 ", "Opus-CBCS 1.13  file format not supported yet."},
      {4, "/bbs/node1/Door.Sys",
       "Unable to find /bbs/node1/Door.Sys.  Check implementation or notify Sysop."},
      {5, "/bbs/Chain.Txt", "Error in /bbs/Chain.Txt.  Check implementation."},
      {6, "", "Invald or missing numeric in /Z:nn."},
      {7, "", "Duplicate directives."},
      {8, "", "Path/Filename for Hall of Fame is not valid."},
      {9, "/no/such/dir\\", "/no/such/dir\\ is not a valid path."},
      {11, "", "Invalid or missing numeric in /X:nn."},
      {12, "", "Hall of Fame limit out of range, must be in 1-19."},
      {13, "", "Invalid or missing value in /C:n.  'n' should be 1-8"},
      {16, "", "/L can not be used with either /C or /I"},
      {17, "", "Invalid format in /I:i:nnnn."},
      {18, "02G8", "02G8 is not a valid Hexadecimal address in /I statement."},
      {19, "", "Invalid numeric in /A:x."},
      {20, "", "/A timeleft should be at least 5."},
      {31, "", "Unable to find/initialize FOSSIL driver."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(int(row.Code));
    fs::remove(LogPath);
    TakeFakeConsoleOutput();
    EXPECT_EQ(EndCode([&] { FatalError(row.Code, row.Text); }), 255);
    EXPECT_EQ(ScreenLines(TakeFakeConsoleOutput()), ExpectedScreen(row.Code, row.Message, LogPath));
    EXPECT_EQ(LogText(), ExpectedEntry(row.Code, row.Message));
  }
}

TEST_F(FatalErrorTest, ScreenIsClearedFirstAndWaitsFiveSecondsBeforeReturning) {
  const int64_t before = NowMs();
  EXPECT_EQ(EndCode([] { FatalError(7, ""); }), 255);
  EXPECT_EQ(NowMs() - before, 5000);
  const std::string screen = TakeFakeConsoleOutput();
  const std::string clear = "\x1b[0m\x1b[H\x1b[2J";
  EXPECT_EQ(screen.rfind(clear, 0), 0u);
  // Plain text: no colour or cursor codes after the clear.
  EXPECT_EQ(screen.find('\x1b', clear.size()), std::string::npos);
  // Nothing reaches the caller's line.
  EXPECT_EQ(TakeFakeLineOutput(), "");
}

TEST_F(FatalErrorTest, ScreenLandsOnTheNormalScreenEvenWhenTheVideoHadTheTerminal) {
  // Something was drawn: the local video took the terminal over (alternate
  // screen, raw mode). The message must outlive the program's end, so the
  // terminal is given back before it is written.
  WriteLocal("the board");
  FlushOutput();
  ASSERT_TRUE(VideoIsOpen());
  TakeFakeConsoleOutput();
  EndCode([] { FatalError(2, ""); });
  EXPECT_FALSE(VideoIsOpen());
  const std::string out = TakeFakeConsoleOutput();
  const size_t left = out.find("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos);
  EXPECT_LT(left, out.find("ERROR 2"));
  EXPECT_EQ(out.find("\x1b[?1049h", left), std::string::npos);
}

TEST_F(FatalErrorTest, NumberWithoutMessageShowsNoMessageAndLogsNothing) {
  for (uint8_t code : {uint8_t{1}, uint8_t{10}, uint8_t{14}, uint8_t{255}}) {
    SCOPED_TRACE(int(code));
    EXPECT_EQ(EndCode([&] { FatalError(code, "ignored"); }), 255);
    EXPECT_EQ(ScreenLines(TakeFakeConsoleOutput()), ExpectedScreen(code, "", LogPath));
    EXPECT_EQ(LogText(), "");
  }
}

TEST_F(FatalErrorTest, EntriesAreAppendedNeverTruncated) {
  Write("DVK.LOG", "an older entry\r\n\r\n");
  EndCode([] { FatalError(6, ""); });
  EndCode([] { FatalError(7, ""); });
  EXPECT_EQ(LogText(), "an older entry\r\n\r\n" +
                           ExpectedEntry(6, "Invald or missing numeric in /Z:nn.") +
                           ExpectedEntry(7, "Duplicate directives."));
}

TEST_F(FatalErrorTest, EntryCarriesTheStartTimeNotTheTimeOfTheError) {
  Tasker.StartHour = 23;
  Tasker.StartMinute = 59;
  Tasker.StartSecond = 0;
  Tasker.StartMonth = 12;
  Tasker.StartDay = 31;
  Tasker.StartYear = 1999;
  AdvanceFakeClock(3 * 60 * 60 * 1000);
  EndCode([] { FatalError(2, ""); });
  EXPECT_EQ(LogText(),
            "Tarvoline\r\nAbnormal termination of program at 23:59:0  12/31/1999.\r\n"
            "ERROR 2\r\nUnknown or incorrect argument on command line.\r\n\r\n");
}

TEST_F(FatalErrorTest, WithoutLocalConsoleTheStandardErrorGetsOneLine) {
  SetLocalConsolePresent(false);
  EXPECT_EQ(EndCode([] { FatalError(13, ""); }), 255);
  EXPECT_EQ(TakeFakeConsoleOutput(), "");
  // No screen in a BBS's log: one plain line, and the entry as ever.
  EXPECT_EQ(TakeFakeErrorOutput(),
            "Tarvoline: ERROR 13: Invalid or missing value in /C:n.  'n' should be 1-8\n");
  EXPECT_EQ(LogText(), ExpectedEntry(13, "Invalid or missing value in /C:n.  'n' should be 1-8"));
  // A number without a message is the number alone.
  EXPECT_EQ(EndCode([] { FatalError(40, ""); }), 255);
  EXPECT_EQ(TakeFakeErrorOutput(), "Tarvoline: ERROR 40\n");
}

TEST_F(FatalErrorTest, LogThatCannotBeOpenedEndsWithTheIoErrorAtItsFirstUse) {
  SetNameString(4, (Dir / "missing" / "DVK.LOG").string());
  // With a message: the first entry line fails, nothing after it is shown.
  EXPECT_EQ(EndCode([] { FatalError(7, ""); }), 3);
  EXPECT_EQ(ScreenLines(TakeFakeConsoleOutput()),
            (Lines{"Tarvoline version 1.07.", "", "Abnormal termination of program:", "",
                   "ERROR 7"}));
  EXPECT_NE(TakeFakeErrorOutput().find("missing/DVK.LOG"), std::string::npos);

  // Without one: every line appears, and the final close fails.
  EXPECT_EQ(EndCode([] { FatalError(40, ""); }), 3);
  const Lines shown = ScreenLines(TakeFakeConsoleOutput());
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "Now returning to BBS.");
}

TEST_F(FatalErrorTest, ALinkedLogIsAppendedWhereItLeadsAndAFifoIsRefusedAtOnce) {
  // DVK.LOG a link into the BBS's log directory: the entry lands there and
  // the link stays; a new log is made there when the link leads nowhere yet.
  fs::create_directory(Dir / "logs");
  Write("logs/door.log", "earlier\r\n");
  fs::create_symlink("logs/door.log", LogPath);
  EXPECT_EQ(EndCode([] { FatalError(7, ""); }), 255);
  EXPECT_TRUE(fs::is_symlink(LogPath));
  EXPECT_EQ(Read((Dir / "logs" / "door.log").string()),
            "earlier\r\n" + ExpectedEntry(7, "Duplicate directives."));
  fs::remove(LogPath);
  fs::create_symlink("logs/new.log", LogPath);
  EXPECT_EQ(EndCode([] { FatalError(7, ""); }), 255);
  EXPECT_EQ(Read((Dir / "logs" / "new.log").string()), ExpectedEntry(7, "Duplicate directives."));

  // A FIFO in its place would hold the program until some reader came.
  fs::remove(LogPath);
  ASSERT_EQ(mkfifo(LogPath.c_str(), 0666), 0);
  TakeFakeErrorOutput();
  const int64_t start = NowMs();
  EXPECT_EQ(EndCode([] { FatalError(7, ""); }), 5);
  EXPECT_LT(NowMs() - start, 100);  // the ten tries, nothing more
  EXPECT_EQ(TakeFakeErrorOutput(),
            "Runtime I/O error 5 on " + LogPath + " (a FIFO, not a file)\n");
  EXPECT_EQ(fs::status(LogPath).type(), fs::file_type::fifo);
}

TEST_F(FatalErrorTest, LogHeldByAnotherNodeIsWaitedForThenRefused) {
  Write("DVK.LOG", "");
  BoundFile other{LogPath, {}};
  ASSERT_EQ(OpenTextRetry(other, 0x21, 2), 0);
  EXPECT_EQ(EndCode([] { FatalError(2, ""); }), 5);
  CloseBoundFile(other);
  EXPECT_EQ(LogText(), "");
}

TEST_F(FatalErrorTest, ExitRoutinesRunOnAFatalError) {
  static int ran = 0;
  ran = 0;
  ChainExitRoutine([] { ++ran; });
  EndCode([] { FatalError(2, ""); });
  EXPECT_EQ(ran, 1);
}

TEST_F(FatalErrorTest, MessageTextIsCutTo255Characters) {
  EndCode([] { FatalError(4, std::string(300, 'x')); });
  EXPECT_EQ(LogText(), ExpectedEntry(4, "Unable to find " + std::string(255, 'x') +
                                            ".  Check implementation or notify Sysop."));
}

TEST_F(FatalErrorTest, NoticeIsOneEntryAtTheTimeOfWritingAndTheProgramGoesOn) {
  Write("DVK.LOG", "an older entry\r\n\r\n");
  SetFakeDateTime({2026, 4, 1, 3, 0, 9});
  EXPECT_EQ(LogNotice("League packet set aside", "/in/0C00009L.TLP moved: a reason"), 0);
  EXPECT_EQ(LogText(), "an older entry\r\n\r\n"
                       "Tarvoline\r\nLeague packet set aside at 3:0:9  4/1/2026.\r\n"
                       "/in/0C00009L.TLP moved: a reason\r\n\r\n");
  EXPECT_EQ(TakeFakeConsoleOutput(), "");  // nothing on the screen

  SetNameString(4, (Dir / "missing" / "DVK.LOG").string());
  EXPECT_EQ(LogNotice("League packet set aside", "x"), 3);  // returned, not ended
}

// --- where the log lives ------------------------------------------------------

class ErrorLogPathTest : public DoorSetupTest {
 protected:
  void TearDown() override {
    unsetenv("DVKLOG");
    DoorSetupTest::TearDown();
  }
  std::string Resolve(const std::string& value) {
    ResetNameTable();
    setenv("DVKLOG", value.c_str(), 1);
    ResolveErrorLogPath();
    return ErrorLogName();
  }
};

TEST_F(ErrorLogPathTest, DirectoryFileOrDefault) {
  const std::string dir = Dir.string();
  fs::create_directories(Dir / "logs.d");
  fs::create_directories(Dir / "LOGS");
  Write("OLD.ERR", "x");
  struct Row {
    std::string Value;
    std::string Log;
  };
  const Row rows[] = {
      {dir, dir + "/DVK.LOG"},                        // a directory
      {dir + "/", dir + "/DVK.LOG"},
      {dir + "\\LOGS\\", dir + "/LOGS/DVK.LOG"},      // DOS separators
      {dir + "\\LOGS", dir + "/LOGS/DVK.LOG"},
      {"  " + dir + "/LOGS  ", dir + "/LOGS/DVK.LOG"},  // blanks trimmed
      {dir + "/DOOR.ERR", dir + "/DOOR.ERR"},         // a file name (new)
      {dir + "/OLD.ERR", dir + "/OLD.ERR"},           // a file name (existing)
      {dir + "/logs.d", dir + "/logs.d/DVK.LOG"},     // a directory with a dot
      {dir + "/LOGS/../LOGS", dir + "/LOGS/DVK.LOG"},  // made a plain full path
      {dir + "/nowhere", "DVK.LOG"},                  // directory does not exist
      {dir + "/nowhere/DOOR.ERR", "DVK.LOG"},
      {dir + "/*.ERR", "DVK.LOG"},                    // wildcards
      {"", "DVK.LOG"},
      {"   ", "DVK.LOG"},
      {dir + "/" + std::string(80, 'd'), "DVK.LOG"},  // too long for the table
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Value);
    EXPECT_EQ(Resolve(row.Value), row.Log);
  }
}

TEST_F(ErrorLogPathTest, UnsetLeavesTheDefault) {
  ResetNameTable();
  unsetenv("DVKLOG");
  ResolveErrorLogPath();
  EXPECT_EQ(ErrorLogName(), "DVK.LOG");
}

TEST_F(ErrorLogPathTest, RelativeValueBecomesAFullPath) {
  const fs::path before = fs::current_path();
  fs::create_directories(Dir / "LOGS");
  fs::current_path(Dir);
  const std::string log = Resolve("LOGS");
  fs::current_path(before);
  EXPECT_EQ(log, (fs::canonical(Dir) / "LOGS" / "DVK.LOG").string());
}

TEST_F(ErrorLogPathTest, FatalErrorWritesWhereTheVariablePointed) {
  fs::create_directories(Dir / "LOGS");
  Resolve((Dir / "LOGS").string());
  EndCode([] { FatalError(6, ""); });
  EXPECT_EQ(Read((Dir / "LOGS" / "DVK.LOG").string()),
            ExpectedEntry(6, "Invald or missing numeric in /Z:nn."));
  EXPECT_NE(TakeFakeConsoleOutput().find("Error saved in " + (Dir / "LOGS" / "DVK.LOG").string() +
                                         "."),
            std::string::npos);
}

}  // namespace
}  // namespace tarv::test
