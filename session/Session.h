// The session record: what the program knows about the caller, the caller's
// line and the sysop's wishes for this run, and the table of fixed names.
// Filled once at start-up, read directly by everyone afterwards.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

inline constexpr int32_t TicksPerMinute = 1092;
// The time a caller has when no limit is given: 1440 minutes.
inline constexpr int32_t UnlimitedTicks = 1440 * TicksPerMinute;

// Bits of DoorSessionState::CommFlags.
inline constexpr uint8_t CommInternalOnly = 1;
inline constexpr uint8_t CommFossilRequired = 2;
inline constexpr uint8_t CommFossilDeinit = 4;

struct DoorSessionState {
  // Caller identity
  std::string UserName;          // up to 39
  bool UserNameKnown = false;
  std::string CallerInfo;        // up to 39
  bool CallerInfoKnown = false;

  // Caller's time
  bool TimeLimitActive = false;
  int16_t TimeLimitMinutes = 0;  // 0..90 once set
  int32_t TicksLeft = UnlimitedTicks;

  // Caller's screen and line
  uint8_t ScreenLines = 24;
  bool LocalMode = true;
  bool LocalEcho = false;
  bool QuietMode = false;
  bool CarrierWatch = true;
  bool AvatarAllowed = false;

  // Serial port
  uint16_t ComPortIndex = 0;
  uint16_t UartBase = 0x3F8;
  uint8_t UartIrq = 4;
  uint16_t UartVector = 0x0C;
  uint8_t UartPicMask = 0xEF;
  uint8_t UartPic2Mask = 0x00;
  bool UartIrqHigh = false;
  uint8_t CommFlags = 0;
  bool LineDropped = false;
  // The socket the BBS handed over (DOOR32.SYS line 2): the caller's line
  // when it is an open, connected socket; -1 when none was named.
  int32_t SocketHandle = -1;
  // That socket carries telnet (its commands are stripped from the input and
  // no 0xFF is sent); false for a BBS known to hand over plain data.
  bool SocketTelnet = true;

  // Game and Hall of Fame settings
  bool PlayAgainAllowed = false;
  uint16_t ReplayMinMinutes = 10;
  uint8_t MaxEntriesPerPlayer = 20;
  std::string BulletinPath;      // up to 79
  std::string BoardName;         // up to 255

  // Drop-file bookkeeping
  std::string DropFilePath;      // up to 79
  bool PcbSysWriteBack = false;
};

extern DoorSessionState DoorSession;

// Puts every field back to its value at program load (tests, and nothing else).
void ResetDoorSession();

// Cuts `text` to at most `limit` characters (the stored form of a string field).
std::string CutText(const std::string& text, size_t limit);

// `text` (a name from a drop file, the command line or a record file) as it
// may be shown: every control byte (below 20h, and 7Fh) replaced by "?",
// every other byte, CP437's letters and signs from 80h up included, kept.
std::string VisibleText(const std::string& text);

// `x` rounded to a whole number, halves away from zero, exactly as the C
// library's round: the program's few roundings need no maths library loaded
// at every start.
double RoundHalfAway(double x);

// The door library the program is built on, named on the title screen and by
// --version.
inline constexpr std::string_view DoorLibraryName = "Drovik";
inline constexpr std::string_view DoorLibraryVersion = "2.06";

// The name table: six fixed strings of up to 79 characters. The version is
// the build's (the project version in CMakeLists.txt, kept there only).
std::string InfoDocName();     // 1: "BBSINFO.DOC"
std::string HofBulletinName(); // 2: "TARVHOF.TXT"
std::string HofFileName();     // 3: "TARV.HOF"
std::string ErrorLogName();    // 4: "DVK.LOG", replaced by the error-log path
std::string ProductName();     // 5: "Tarvoline"
std::string ProductVersion();  // 6: "1.07"
// Replaces entry `index` (1..6) with `text` cut to 79; other indexes are ignored.
void SetNameString(uint8_t index, const std::string& text);
void ResetNameTable();

}  // namespace tarv
