// Record drop files: PCBoard.Sys and LastUser records built byte by byte,
// the older Sys record with its old-BASIC real, the six-byte real and the
// four-byte single worked out by hand from their bit layouts, the order
// rules of the options and the fatal errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/door_dropfile_fixture.h"

namespace tarv::droptest {
namespace {

using RecordDropTest = DropFileTest;

// A record of `size` bytes, every byte 0.
struct Record {
  explicit Record(size_t size) : Bytes(size, '\0') {}
  Record& Text(size_t offset, const std::string& text) {
    Bytes.replace(offset, text.size(), text);
    return *this;
  }
  // A name field of `width` bytes padded with blanks.
  Record& Padded(size_t offset, size_t width, const std::string& text) {
    return Text(offset, text + std::string(width - text.size(), ' '));
  }
  Record& Byte(size_t offset, uint8_t value) {
    Bytes[offset] = static_cast<char>(value);
    return *this;
  }
  Record& Int16(size_t offset, int16_t value) {
    const auto bits = static_cast<uint16_t>(value);
    return Byte(offset, bits & 0xFF).Byte(offset + 1, bits >> 8);
  }
  std::string Bytes;
};

// PCBOARD.SYS as the BBS writes it today: 144 bytes, the flags as two-byte
// "-1"/" 0" texts, the caller's name at 84, minutes left at 109, the port
// character at 125.
Record PcBoardSys(const std::string& name, int16_t minutes, uint8_t port) {
  Record r(144);
  r.Text(0, "-1").Text(2, " 0").Text(4, "-1").Text(6, " 0").Text(8, " ").Text(9, "-1")
      .Text(11, "Y").Text(12, "A").Text(13, "38400").Text(18, "38400").Int16(23, 17)
      .Padded(25, 15, "JOHN").Padded(40, 12, "SECRET").Int16(52, 600).Int16(54, 3)
      .Text(56, "12-16-26").Int16(64, 0).Int16(66, 1).Padded(68, 8, "10:45").Int16(76, 0)
      .Int16(78, 0).Padded(80, 4, "").Padded(84, 25, name).Int16(109, minutes)
      .Byte(111, 1).Padded(112, 8, "").Padded(120, 5, "10:44").Byte(125, port)
      .Padded(126, 18, "");
  return r;
}

// A LastUser record: the second name at 0, the caller's name at 104, screen
// length minus 2 at 173, local indicator at 1024, port at 1026, minutes at
// 1030.
Record LastUser(const std::string& second, const std::string& name, uint8_t lines, uint8_t local,
                uint8_t port, int16_t minutes, size_t size = 1100) {
  Record r(size);
  r.Text(0, second).Text(104, name).Byte(173, lines).Byte(1024, local).Byte(1026, port);
  r.Int16(1030, minutes);
  return r;
}

TEST_F(RecordDropTest, PcBoardRecord) {
  struct Case {
    std::string Name;   // the 25-byte field, padded with blanks
    int16_t Minutes;
    uint8_t Port;
    const char* Session;
  };
  const Case cases[] = {
      {"JOHN SMITH", 45, '0',
       "name=JOHN SMITH info=(unknown) minutes=43 lines=24 remote=0 droplocal=1 port=0 irq=4"},
      {"JOHN SMITH", 5, '2',
       "name=JOHN SMITH info=(unknown) minutes=8 lines=24 remote=1 droplocal=0 port=1 irq=3"},
      {"JOHN SMITH", 120, 3,
       "name=JOHN SMITH info=(unknown) minutes=90 lines=24 remote=1 droplocal=0 port=2 irq=4"},
      {"  ANNE  ", 60, 4,
       "name=ANNE info=(unknown) minutes=58 lines=24 remote=1 droplocal=0 port=3 irq=3"},
      {"X", 60, 'L', "name=X info=(unknown) minutes=58 lines=24 remote=0 droplocal=1 port=0 irq=4"},
      {"X", 60, 0, "name=X info=(unknown) minutes=58 lines=24 remote=0 droplocal=1 port=0 irq=4"},
      // Values outside the set say nothing: the session stays local.
      {"X", 60, '5', "name=X info=(unknown) minutes=58 lines=24 remote=0 droplocal=0 port=0 irq=4"},
      {"X", 60, 5, "name=X info=(unknown) minutes=58 lines=24 remote=0 droplocal=0 port=0 irq=4"},
      {"X", -1, '1', "name=X info=(unknown) minutes=8 lines=24 remote=1 droplocal=0 port=0 irq=4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Session);
    ResetDoorSession();
    ResetCommandLine();
    Write("PCBOARD.SYS", PcBoardSys(c.Name, c.Minutes, c.Port).Bytes);
    ParseFlags.CurrentArgument = Option('P', Dir);
    ReadRecordDropFile("PCBoard.Sys", PcBoardLayout);
    EXPECT_EQ(SessionText(), c.Session);
    EXPECT_EQ(DoorSession.DropFilePath, (Dir / "PCBoard.Sys").string());
  }
}

TEST_F(RecordDropTest, NameFieldEndsAtNulOrIsTrimmed) {
  Record r = PcBoardSys("", 60, '1');
  r.Text(84, std::string("JOHN\0SMITH  ", 12));
  Write("pcboard.sys", r.Bytes);
  ParseFlags.CurrentArgument = Option('P', Dir);
  ReadRecordDropFile("PCBoard.Sys", PcBoardLayout);
  EXPECT_EQ(DoorSession.UserName, "JOHN");
  EXPECT_TRUE(DoorSession.UserNameKnown);
}

TEST_F(RecordDropTest, NameOptionBeforeTheRecordStays) {
  ParseFlags.SeenN = true;
  DoorSession.UserName = "JOHN";
  DoorSession.UserNameKnown = true;
  Write("PCBOARD.SYS", PcBoardSys("SOMEONE ELSE", 60, '1').Bytes);
  ParseFlags.CurrentArgument = Option('P', Dir);
  ReadRecordDropFile("PCBoard.Sys", PcBoardLayout);
  EXPECT_EQ(DoorSession.UserName, "JOHN");
  EXPECT_TRUE(DoorSession.UserNameKnown);
}

TEST_F(RecordDropTest, PortOptionsBeforeTheRecordSkipItsPort) {
  for (bool* flag : {&ParseFlags.SeenC, &ParseFlags.SeenI, &ParseFlags.SeenL}) {
    ResetDoorSession();
    ResetCommandLine();
    *flag = true;
    Write("PCBOARD.SYS", PcBoardSys("A", 60, '0').Bytes);
    ParseFlags.CurrentArgument = Option('P', Dir);
    ReadRecordDropFile("PCBoard.Sys", PcBoardLayout);
    EXPECT_FALSE(ParseFlags.DropFileLocal);

    ResetDoorSession();
    ResetCommandLine();
    *flag = true;
    Write("LASTUSER.DAT", LastUser("", "B", 22, 1, 1, 60).Bytes);
    ParseFlags.CurrentArgument = Option('O', Dir);
    ReadRecordDropFile("LastUser.Dat", LastUserLayout);
    EXPECT_TRUE(DoorSession.LocalMode);
    EXPECT_EQ(DoorSession.ComPortIndex, 0);
  }
}

TEST_F(RecordDropTest, LastUserRecord) {
  struct Case {
    Record Bytes;
    const char* Session;
  };
  const Case cases[] = {
      // Screen byte 22 is 24 lines; local indicator 0 is a local caller.
      {LastUser("", "JOHN SMITH", 22, 0, 0, 45),
       "name=JOHN SMITH info=(unknown) minutes=43 lines=24 remote=0 droplocal=1 port=0 irq=4"},
      // 23 is 25 lines, one less: 24. Port byte 1 is port index 1 on IRQ 3.
      {LastUser("", "JOHN SMITH", 23, 1, 1, 120),
       "name=JOHN SMITH info=(unknown) minutes=90 lines=24 remote=1 droplocal=0 port=1 irq=3"},
      {LastUser("", "MARY", 48, 0xFF, 2, 30),
       "name=MARY info=(unknown) minutes=28 lines=49 remote=1 droplocal=0 port=2 irq=4"},
      // 254 + 2 wraps to 0 in eight bits.
      {LastUser("", "MARY", 254, 1, 3, 30),
       "name=MARY info=(unknown) minutes=28 lines=0 remote=1 droplocal=0 port=3 irq=3"},
      // An empty name at 104 takes the second name at 0.
      {LastUser("Jack Sprat", "", 22, 1, 0, 60),
       "name=Jack Sprat info=Jack Sprat(unknown) minutes=58 lines=24 remote=1 droplocal=0 port=0 "
       "irq=4"},
      // Both names: the second one is shown on the status line.
      {LastUser("Jacky", "JACK SPRAT", 22, 1, 0, 60),
       "name=JACK SPRAT info=Jacky minutes=58 lines=24 remote=1 droplocal=0 port=0 irq=4"},
      // Blank-padded second name, 36 bytes long; the caller's name fills all
      // 32 bytes of its field without a NUL.
      {LastUser("  Padded" + std::string(28, ' '), std::string(32, 'W'), 22, 1, 0, 60),
       "name=WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW info=Padded minutes=58 lines=24 remote=1 "
       "droplocal=0 port=0 irq=4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Session);
    ResetDoorSession();
    ResetCommandLine();
    Write("LASTUSER.DAT", c.Bytes.Bytes);
    ParseFlags.CurrentArgument = Option('O', Dir);
    ReadRecordDropFile("LastUser.Dat", LastUserLayout);
    EXPECT_EQ(SessionText(), c.Session);
  }
}

TEST_F(RecordDropTest, LastUserWithNodeDigits) {
  // The command line took "1A" off /O1A and names the file LastUS1A.Dat.
  Write("lastus1a.dat", LastUser("", "NODE CALLER", 22, 1, 0, 60).Bytes);
  ParseFlags.CurrentArgument = Option('O', Dir);
  ReadRecordDropFile("LastUS1A.Dat", LastUserLayout);
  EXPECT_EQ(DoorSession.UserName, "NODE CALLER");
  EXPECT_EQ(DoorSession.DropFilePath, (Dir / "LastUS1A.Dat").string());
}

TEST_F(RecordDropTest, TimeAsSixByteRealOfSeconds) {
  // A layout whose time is a Real48 of seconds: 3600 seconds are 60 minutes.
  RecordLayout layout = PcBoardLayout;
  layout.TimeInMinutes = 0;
  Record r = PcBoardSys("REAL", 0, '1');
  r.Byte(109, 0x8C).Byte(110, 0).Byte(111, 0).Byte(112, 0).Byte(113, 0).Byte(114, 0x61);
  Write("PCBOARD.SYS", r.Bytes);
  ParseFlags.CurrentArgument = Option('P', Dir);
  ReadRecordDropFile("PCBoard.Sys", layout);
  EXPECT_EQ(DoorSession.TimeLimitMinutes, 58);
}

TEST_F(RecordDropTest, SysRecord) {
  struct Case {
    char Local;
    std::string Name;
    uint8_t Seconds[4];  // old-BASIC single
    const char* Session;
  };
  const Case cases[] = {
      // 2700 seconds: 45 minutes, 43 usable. A remote caller without /C
      // stays local: the record has no port.
      {' ', "JOHN SMITH", {0x00, 0xC0, 0x28, 0x8C},
       "name=JOHN SMITH info=(unknown) minutes=43 lines=24 remote=0 droplocal=0 port=0 irq=4"},
      {'L', "SYSOP", {0x00, 0xC0, 0x28, 0x8C},
       "name=SYSOP info=(unknown) minutes=43 lines=24 remote=0 droplocal=1 port=0 irq=4"},
      // 0 seconds, and a negative value, both give the least: 8 minutes.
      {'L', "ZERO", {0, 0, 0, 0},
       "name=ZERO info=(unknown) minutes=8 lines=24 remote=0 droplocal=1 port=0 irq=4"},
      {'L', "MINUS", {0x00, 0x00, 0xA0, 0x82},
       "name=MINUS info=(unknown) minutes=8 lines=24 remote=0 droplocal=1 port=0 irq=4"},
      // 2^126 seconds are held at the 16-bit end: 90 minutes.
      {'L', "ENDLESS", {0x00, 0x00, 0x00, 0xFF},
       "name=ENDLESS info=(unknown) minutes=90 lines=24 remote=0 droplocal=1 port=0 irq=4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetDoorSession();
    ResetCommandLine();
    Record r(128);
    r.Text(0, "-1 0-1 0 ").Byte(10, static_cast<uint8_t>(c.Local)).Padded(14, 25, c.Name);
    for (int i = 0; i < 4; ++i) r.Byte(76 + i, c.Seconds[i]);
    Write("AUNTIE.SYS", r.Bytes);
    ParseFlags.CurrentArgument = Option('7', Dir);
    ReadSysRecord("Auntie.Sys");
    EXPECT_EQ(SessionText(), c.Session);
    EXPECT_TRUE(DoorSession.DropFilePath.empty()) << "never written back";
  }
}

TEST_F(RecordDropTest, SysRecordIgnoresTheNameOptionAndStepsAsideForL) {
  ParseFlags.SeenN = true;
  ParseFlags.SeenL = true;
  DoorSession.UserName = "OPTION";
  Record r(80);
  r.Byte(10, 'L').Padded(14, 25, "FILE NAME").Byte(79, 0x81);  // 1 second
  Write("PCBOARD.SYS", r.Bytes);
  ParseFlags.CurrentArgument = Option('1', Dir);
  ReadSysRecord("PCBoard.Sys");
  EXPECT_EQ(SessionText(),
            "name=FILE NAME info=(unknown) minutes=8 lines=24 remote=0 droplocal=0 port=0 irq=4");
}

TEST_F(RecordDropTest, BytesNeededAreTheEndOfTheLastFieldRead) {
  EXPECT_EQ(RecordBytesNeeded(PcBoardLayout), 126u);
  EXPECT_EQ(RecordBytesNeeded(LastUserLayout), 1032u);
  EXPECT_EQ(SysRecordBytesNeeded, 80u);
  RecordLayout real = PcBoardLayout;
  real.TimeInMinutes = 0;
  real.PortOffset = 20;
  EXPECT_EQ(RecordBytesNeeded(real), 115u);  // the six-byte real at 109
}

TEST_F(RecordDropTest, ShortRecordsAreFatalError5) {
  const std::string dir = Dir.string();
  struct Case {
    char Letter;
    std::string File;  // as on disk
    std::string Bytes;
    std::function<void()> Read;
    std::string Entry;
  };
  const Case cases[] = {
      {'P', "PCBOARD.SYS", PcBoardSys("A", 60, '1').Bytes.substr(0, 125),
       [] { ReadRecordDropFile("PCBoard.Sys", PcBoardLayout); },
       "ERROR 5: Error in " + dir + "/PCBoard.Sys.  Check implementation."},
      {'P', "PCBOARD.SYS", "",
       [] { ReadRecordDropFile("PCBoard.Sys", PcBoardLayout); },
       "ERROR 5: Error in " + dir + "/PCBoard.Sys.  Check implementation."},
      {'O', "LASTUSER.DAT", LastUser("", "B", 22, 1, 1, 60, 1031).Bytes,
       [] { ReadRecordDropFile("LastUser.Dat", LastUserLayout); },
       "ERROR 5: Error in " + dir + "/LastUser.Dat.  Check implementation."},
      {'1', "PCBOARD.SYS", std::string(79, 'x'), [] { ReadSysRecord("PCBoard.Sys"); },
       "ERROR 5: Error in " + dir + "/PCBoard.Sys.  Check implementation."},
      {'7', "OTHER.SYS", std::string(200, 'x'), [] { ReadSysRecord("Auntie.Sys"); },
       "ERROR 4: Unable to find " + dir + "/Auntie.Sys.  Check implementation or notify Sysop."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File + " " + std::to_string(c.Bytes.size()));
    fs::remove(Dir / "DVK.LOG");
    fs::remove(Dir / "PCBOARD.SYS");
    ResetDoorSession();
    ResetCommandLine();
    Write(c.File, c.Bytes);
    ParseFlags.CurrentArgument = Option(c.Letter, Dir);
    const Fatal fatal = FatalOf(c.Read);
    EXPECT_EQ(fatal.ExitCode, 255);
    EXPECT_EQ(fatal.Entry, c.Entry);
  }
  // Exactly long enough is read.
  ResetDoorSession();
  ResetCommandLine();
  Write("LASTUSER.DAT", LastUser("", "EXACT", 22, 1, 1, 60, 1032).Bytes);
  ParseFlags.CurrentArgument = Option('O', Dir);
  ReadRecordDropFile("LastUser.Dat", LastUserLayout);
  EXPECT_EQ(DoorSession.UserName, "EXACT");
}

TEST_F(RecordDropTest, SecondDropFileIsRefused) {
  ParseFlags.SeenDropFile = true;  // /9 or another drop file came first
  Write("PCBOARD.SYS", PcBoardSys("A", 60, '1').Bytes);
  ParseFlags.CurrentArgument = Option('P', Dir);
  EXPECT_EQ(FatalOf([] { ReadRecordDropFile("PCBoard.Sys", PcBoardLayout); }).Entry,
            "ERROR 7: Duplicate directives.");
}

// --- reals -------------------------------------------------------------------

TEST(Real48, ValuesFromTheBitLayout) {
  struct Case {
    uint8_t Bytes[6];
    double Value;
  };
  const Case cases[] = {
      {{0x00, 0, 0, 0, 0, 0}, 0.0},
      {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0.0},        // exponent 0 is 0, whatever follows
      {{0x81, 0, 0, 0, 0, 0}, 1.0},                       // (1 + 0) * 2^(129-129)
      {{0x81, 0, 0, 0, 0, 0x80}, -1.0},                   // the sign bit
      {{0x80, 0, 0, 0, 0, 0}, 0.5},                       // 2^-1
      {{0x81, 0, 0, 0, 0, 0x40}, 1.5},                    // mantissa top bit: + 1/2
      {{0x80, 0, 0, 0, 0, 0xC0}, -0.75},                  // -(1.5 * 2^-1)
      {{0x87, 0, 0, 0, 0, 0x48}, 100.0},                  // 1.5625 * 2^6
      {{0x8C, 0, 0, 0, 0, 0x61}, 3600.0},                 // 1.7578125 * 2^11
      {{0x81, 0, 0, 0, 0x80, 0}, 1.00390625},             // bit 31 of the mantissa: 2^-8
      {{0x81, 0x01, 0, 0, 0, 0}, 1.0 + 1.0 / 549755813888.0},  // lowest bit: 2^-39
      {{0x7E, 0, 0, 0, 0, 0x18}, 0.1484375},              // 1.1875 * 2^-3
  };
  for (const Case& c : cases) EXPECT_EQ(Real48ToDouble(c.Bytes), c.Value) << c.Value;
}

TEST(MbfSingle, ValuesFromTheBitLayout) {
  struct Case {
    uint8_t Bytes[4];
    double Value;
  };
  const Case cases[] = {
      {{0, 0, 0, 0x00}, 0.0},
      {{0xFF, 0xFF, 0xFF, 0x00}, 0.0},
      {{0, 0, 0, 0x81}, 1.0},
      {{0, 0, 0x80, 0x81}, -1.0},
      {{0, 0, 0, 0x7F}, 0.25},
      {{0, 0, 0xA0, 0x82}, -2.5},                      // -(1.25 * 2^1)
      {{0x00, 0xC0, 0x28, 0x8C}, 2700.0},               // 1.318359375 * 2^11
      {{0x01, 0, 0, 0x81}, 1.0 + 1.0 / 8388608.0},      // lowest bit: 2^-23
  };
  for (const Case& c : cases) EXPECT_EQ(MbfSingleToDouble(c.Bytes), c.Value) << c.Value;

  const uint8_t mbf[4] = {0x00, 0xC0, 0x28, 0x8C};
  uint8_t real[6];
  MbfSingleToReal48(mbf, real);
  const uint8_t expected[6] = {0x8C, 0, 0, 0x00, 0xC0, 0x28};
  EXPECT_EQ(std::memcmp(real, expected, 6), 0);
}

}  // namespace
}  // namespace tarv::droptest
