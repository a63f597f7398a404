#include "door/CommandLine.h"

#include <cstdint>
#include <limits>

#include "door/DropFiles.h"
#include "door/FatalError.h"
#include "session/Session.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "term/Comm.h"
#include "term/FileAccess.h"
#include "term/Tasker.h"

namespace tarv {

ParseFlagsState ParseFlags;

const std::array<uint16_t, 4> ComBaseTable = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
// IRQ 0-7 sit on the first interrupt controller (vectors 08h-0Fh), IRQ 8-15
// on the second (vectors 70h-77h), cascaded through IRQ 2 of the first.
const std::array<uint16_t, 16> IrqVectorTable = {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
                                                 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77};
const std::array<uint8_t, 16> IrqPicMaskTable = {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F,
                                                 0xFB, 0xFB, 0xFB, 0xFB, 0xFB, 0xFB, 0xFB, 0xFB};
const std::array<uint8_t, 16> IrqPic2MaskTable = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                  0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F};

namespace {

constexpr size_t MaxArgument = 255;
constexpr size_t MaxUserName = 39;
constexpr uint16_t TimeCeilingMinutes = 90;
constexpr uint16_t DefaultReplayMinutes = 10;
constexpr uint16_t LeastReplayMinutes = 5;
constexpr uint8_t NoEntryLimit = 20;  // MaxEntriesPerPlayer when X was not given

// Fatal error numbers of the command line.
constexpr uint8_t ErrBadArgument = 2;
constexpr uint8_t ErrNotSupported = 3;
constexpr uint8_t ErrZNumber = 6;
constexpr uint8_t ErrDuplicate = 7;
constexpr uint8_t ErrBulletinPath = 8;
constexpr uint8_t ErrXNumber = 11;
constexpr uint8_t ErrXRange = 12;
constexpr uint8_t ErrPort = 13;
constexpr uint8_t ErrLocalWithPort = 16;
constexpr uint8_t ErrIrqFormat = 17;
constexpr uint8_t ErrIrqAddress = 18;
constexpr uint8_t ErrANumber = 19;
constexpr uint8_t ErrAMinutes = 20;

std::vector<std::string> Arguments;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
bool Holds(const std::string& text, char c) { return text.find(c) != std::string::npos; }

// A whole decimal number with an optional sign, as the run-time's number
// conversion reads it; false for anything else (an empty text, a trailing
// letter, a number beyond 32 bits).
bool ReadNumber(const std::string& text, int64_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  value = negative ? -magnitude : magnitude;
  return value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

// An option given twice (or two that exclude each other).
[[noreturn]] void Duplicate() { FatalError(ErrDuplicate, ""); }

// C and I: refused after the other or themselves; ignored when the drop file
// already said the caller is at the local console. True when the option is
// to be carried out.
bool PortOptionApplies() {
  if (ParseFlags.SeenC || ParseFlags.SeenI) Duplicate();
  return !ParseFlags.DropFileLocal;
}

void OptionA(std::string& arg) {
  if (DoorSession.PlayAgainAllowed) Duplicate();
  DoorSession.PlayAgainAllowed = true;
  RemoveOptionLetter(arg);
  if (arg.empty()) {
    DoorSession.ReplayMinMinutes = DefaultReplayMinutes;
    return;
  }
  int64_t minutes = 0;
  if (!ReadNumber(arg, minutes) || minutes < 0 || minutes > 0xFFFF) FatalError(ErrANumber, "");
  if (minutes < LeastReplayMinutes) FatalError(ErrAMinutes, "");
  DoorSession.ReplayMinMinutes = static_cast<uint16_t>(minutes);
}

void OptionC(const std::string& arg) {
  if (!PortOptionApplies()) return;
  ParseFlags.SeenC = true;
  if (ParseFlags.SeenL) FatalError(ErrLocalWithPort, "");
  DoorSession.LocalMode = false;
  // Only the last character counts: /C:2, /C2 and /COM2 all mean port 2.
  const char last = arg.back();
  if (last < '1' || last > '8') FatalError(ErrPort, "");
  const int port = last - '0';
  DoorSession.ComPortIndex = static_cast<uint16_t>(port - 1);
  if (port == 2 || port == 4) DoorSession.UartIrq = 3;
}

// /I:i:nnnn: the IRQ as one hexadecimal digit and the UART's base address as
// four; the built-in UART driver is used, on the device of the port whose
// standard address it is.
void OptionI(std::string& arg) {
  if (!PortOptionApplies()) return;
  ParseFlags.SeenI = true;
  if (ParseFlags.SeenL) FatalError(ErrLocalWithPort, "");
  DoorSession.LocalMode = false;
  DoorSession.CommFlags |= CommInternalOnly;
  RemoveOptionLetter(arg);
  if (arg.empty() || !IsHexDigit(arg[0])) FatalError(ErrIrqFormat, "");
  const uint8_t irq = HexDigitValue(arg[0]);
  DoorSession.UartIrq = irq;
  DoorSession.UartVector = IrqVectorTable[irq];
  DoorSession.UartPicMask = IrqPicMaskTable[irq];
  DoorSession.UartPic2Mask = IrqPic2MaskTable[irq];
  DoorSession.UartIrqHigh = irq >= 8;
  arg.erase(0, 1);
  if (arg.empty() || arg[0] != ':') FatalError(ErrIrqFormat, "");
  arg.erase(0, 1);
  if (arg.size() != 4) FatalError(ErrIrqFormat, "");
  uint16_t base = 0;
  for (char c : arg) {
    if (!IsHexDigit(c)) FatalError(ErrIrqAddress, arg);
    base = static_cast<uint16_t>(base * 16 + HexDigitValue(c));
  }
  DoorSession.UartBase = base;
  // One of the four standard addresses names its port (02F8h is COM2), and
  // so the port's device; any other address leaves the port as it was.
  for (uint16_t port = 0; port < ComBaseTable.size(); ++port)
    if (ComBaseTable[port] == base) DoorSession.ComPortIndex = port;
}

void OptionN(std::string& arg) {
  if (ParseFlags.SeenN) Duplicate();
  RemoveOptionLetter(arg);
  if (arg.empty()) return;  // /N alone does nothing (and leaves N free)
  ParseFlags.SeenN = true;
  DoorSession.UserNameKnown = true;
  std::string name = CutText(arg, MaxUserName);
  for (char& c : name)
    if (c == '_') c = ' ';
  DoorSession.UserName = name;
}

void OptionX(std::string& arg) {
  if (DoorSession.MaxEntriesPerPlayer < NoEntryLimit) Duplicate();
  if (arg.size() < 3) FatalError(ErrBadArgument, "");
  RemoveOptionLetter(arg);
  int64_t places = 0;
  if (!ReadNumber(arg, places)) FatalError(ErrXNumber, "");
  if (places < 1 || places > 19) FatalError(ErrXRange, "");
  DoorSession.MaxEntriesPerPlayer = static_cast<uint8_t>(places);
}

// The Hall of Fame bulletin's place: a file, or a directory to keep
// TARVHOF.TXT in.
void OptionY(std::string& arg) {
  if (ParseFlags.SeenY) Duplicate();
  ParseFlags.SeenY = true;
  if (arg.size() < 3) FatalError(ErrBadArgument, "");
  RemoveOptionLetter(arg);
  // Nothing after "/Y:" names no place at all (it would pass for the current
  // directory, or the root, and the bulletin would have no name).
  if (arg.empty()) FatalError(ErrBulletinPath, "");
  std::string path = LinuxPath(arg);
  if (path.back() == ':' || path.back() == '/') path += HofBulletinName();
  const std::string inDirectory = path + "/" + HofBulletinName();
  if (PathIsValid(inDirectory)) {
    path = inDirectory;
  } else if (!PathIsValid(path)) {
    FatalError(ErrBulletinPath, "");
  }
  // Kept whole, however deep: the existence tests looked at all of it, and a
  // cut path would name some other file.
  DoorSession.BulletinPath = path;
}

// A cap on the minutes the program may use, on either side of the drop file.
void OptionZ(std::string& arg) {
  if (ParseFlags.SeenZ) Duplicate();
  ParseFlags.SeenZ = true;
  if (arg.size() < 3) FatalError(ErrBadArgument, "");
  RemoveOptionLetter(arg);
  int64_t minutes = 0;
  if (!ReadNumber(arg, minutes)) FatalError(ErrZNumber, "");
  ParseFlags.ZMinutes = static_cast<uint8_t>(minutes & 0xFF);
  // /Z:0 and /Z:1 wrap round to 65534 and 65535 minutes: no cap at all.
  const uint16_t cap = static_cast<uint16_t>(ParseFlags.ZMinutes - 2);
  if (DoorSession.TimeLimitActive) {
    const uint16_t given = static_cast<uint16_t>(DoorSession.TimeLimitMinutes);
    DoorSession.TimeLimitMinutes = static_cast<int16_t>(MinWord(given, cap));
  } else {
    DoorSession.TimeLimitActive = true;
    DoorSession.TimeLimitMinutes = static_cast<int16_t>(MinWord(cap, TimeCeilingMinutes));
  }
}

// Options 2 and R may carry the node digit right after the letter.
std::string NodeFileName(std::string& arg, const std::string& stem, const std::string& plain,
                         const std::string& extension) {
  if (arg.size() > 2 && IsDigit(arg[2])) {
    ParseFlags.NodeDigit = arg[2];
    arg.erase(2, 1);
    return stem + ParseFlags.NodeDigit + extension;
  }
  return plain + extension;
}

// Option O may carry two hexadecimal digits (the node) after the letter.
std::string LastUserFileName(std::string& arg) {
  if (arg.size() > 3 && IsHexDigit(arg[2]) && IsHexDigit(arg[3])) {
    const std::string node = arg.substr(2, 2);
    arg.erase(2, 2);
    return "LastUS" + node + ".Dat";
  }
  return "LastUser.Dat";
}

void ParseOption(char letter) {
  std::string& arg = ParseFlags.CurrentArgument;
  // The daily event has no caller: of the options only the Hall of Fame's
  // own act; drop files, lines and the rest are passed over, so the BBS may
  // give the door's usual command line with /E added.
  if (ParseFlags.DailyEvent && letter != 'X' && letter != 'Y') return;
  switch (letter) {
    case '0': ReadGtUser(); break;
    case '1': ReadSysRecord("PCBoard.Sys"); break;
    case '2':
      ReadTextDropFile(NodeFileName(arg, "Jumper", "Jumper", ".Dat"), JumperLayout);
      break;
    case '3': FatalError(ErrNotSupported, "Opus-CBCS 1.13 ");
    case '4': ReadTextDropFile("Chain.Txt", ChainLayout); break;
    case '5': ReadTextDropFile("CurrUser.BBS", CurrUserLayout); break;
    case '6': ReadTextDropFile("SFDoors.Dat", SfDoorsLayout); break;
    case '7': ReadSysRecord("Auntie.Sys"); break;
    case '8': FatalError(ErrNotSupported, "Sapphire BBS ");
    case '9':
      if (ParseFlags.SeenDropFile) Duplicate();
      ParseFlags.SeenDropFile = true;
      break;
    case 'A': OptionA(arg); break;
    case 'B':
      if (ParseFlags.SeenB) Duplicate();
      ParseFlags.SeenB = true;
      break;
    case 'C': OptionC(arg); break;
    case 'D': ReadTextDropFile("Door.Sys", DoorSysShortLayout); break;
    case 'F': ReadTextDropFile("UserInfo.Txt", UserInfoLayout); break;
    case 'G': ReadTextDropFile("CallInfo.BBS", CallInfoFirstLayout); break;
    case 'H': ReadTextDropFile("Info.Txt", InfoTxtLayout); break;
    case 'I': OptionI(arg); break;
    // DOOR32.SYS: an addition for today's BBSes, which hand the caller over
    // on a socket or on standard I/O rather than on a COM port.
    case 'J': ReadDoor32Sys(); break;
    case 'K':
      if (!DoorSession.CarrierWatch) Duplicate();
      DoorSession.CarrierWatch = false;
      break;
    case 'L':
      if (ParseFlags.SeenL) Duplicate();
      ParseFlags.SeenL = true;
      break;
    case 'M': ReadTextDropFile("Number.Txt", NumberLayout); break;
    case 'N': OptionN(arg); break;
    case 'O': ReadRecordDropFile(LastUserFileName(arg), LastUserLayout); break;
    case 'P':
      ReadRecordDropFile("PCBoard.Sys", PcBoardLayout);
      DoorSession.PcbSysWriteBack = true;
      break;
    case 'Q':
      if (DoorSession.QuietMode) Duplicate();
      DoorSession.QuietMode = true;
      break;
    case 'R':
      ReadTextDropFile(NodeFileName(arg, "DorInfo", "DoorInfo", ".Def"), DorInfoLayout);
      break;
    case 'S': ReadTextDropFile("Door.Sys", DoorSysFullLayout); break;
    case 'U': FatalError(ErrNotSupported, "UBBS ");
    case 'W': ReadTextDropFile("CallInfo.BBS", CallInfoSecondLayout); break;
    case 'X': OptionX(arg); break;
    case 'Y': OptionY(arg); break;
    case 'Z': OptionZ(arg); break;
    default: break;  // an option the program does not know is passed over
  }
}

// Exit routine after a serial device that could not be opened: the reason,
// one line on the standard error.
void ReportCommFailure() {
  if (!Comm.CommFailure.empty()) ErrorWrite(Comm.CommFailure + "\n");
}

void ParseArgument() {
  const std::string& arg = ParseFlags.CurrentArgument;
  if (arg.size() >= 2 && arg[0] == '/') {
    ParseOption(Upper(arg[1]));
    return;
  }
  const char first = arg.empty() ? '\0' : Upper(arg[0]);
  if (first == 'F') {
    // How to reach the line: several F arguments add up.
    if (Holds(arg, '-')) {
      DoorSession.CommFlags |= CommInternalOnly;
    } else if (Holds(arg, '+')) {
      DoorSession.CommFlags |= CommFossilRequired;
    }
    if (Holds(arg, '@')) DoorSession.CommFlags |= CommFossilDeinit;
    return;
  }
  if (first == 'A') {
    if (Holds(arg, '+')) DoorSession.AvatarAllowed = true;
    return;
  }
  FatalError(ErrBadArgument, "");
}

}  // namespace

void SetProgramArguments(int argc, char** argv) {
  Arguments.clear();
  for (int i = 1; i < argc; ++i) Arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
}

void SetProgramArguments(const std::vector<std::string>& arguments) { Arguments = arguments; }

void RemoveOptionLetter(std::string& argument) {
  argument.erase(0, argument.size() < 2 ? argument.size() : 2);
  if (!argument.empty() && argument[0] == ':') argument.erase(0, 1);
}

void ApplyPortTables() {
  // Ports 5-8 have no standard base address: they are reached through the
  // line the BBS hands over, and the base stays as it is.
  if (DoorSession.ComPortIndex < ComBaseTable.size()) {
    DoorSession.UartBase = ComBaseTable[DoorSession.ComPortIndex];
  }
  const uint8_t irq = DoorSession.UartIrq & 0x0F;
  DoorSession.UartVector = IrqVectorTable[irq];
  DoorSession.UartPicMask = IrqPicMaskTable[irq];
}

void ParseCommandLine() {
  // The game's own time-out flag is false from program load; the game sets
  // it afresh for every game, so there is nothing to clear here.
  DoorSession.TimeLimitActive = false;
  DoorSession.UserNameKnown = false;
  DoorSession.CallerInfoKnown = false;
  DoorSession.ScreenLines = 24;

  // The daily event is known before any option acts: it changes how the
  // others are taken, and how a fatal error among them is reported.
  for (const std::string& word : Arguments) {
    if (word.size() == 2 && word[0] == '/' && Upper(word[1]) == 'E') ParseFlags.DailyEvent = true;
  }

  // Each argument is acted on at once, so their order matters (a C before the
  // drop file keeps the file's port from being read, an N after it replaces
  // the file's name). An empty argument cannot come from a DOS command tail
  // and is passed over.
  for (const std::string& word : Arguments) {
    if (word.empty()) continue;
    ParseFlags.CurrentArgument = CutText(word, MaxArgument);
    ParseArgument();
  }

  if (ParseFlags.DailyEvent) {
    // No session: no time, no name, no line to open.
    if (!ParseFlags.SeenY) DoorSession.BulletinPath = Tasker.ProgramDir + HofBulletinName();
    return;
  }

  if (ParseFlags.SeenL && (ParseFlags.SeenC || ParseFlags.SeenI)) {
    FatalError(ErrLocalWithPort, "");
  }
  // Names reach the screens, the status line and the Hall of Fame from here
  // on: whatever control bytes the drop file or /N held are shown as "?".
  DoorSession.UserName = VisibleText(DoorSession.UserName);
  DoorSession.CallerInfo = VisibleText(DoorSession.CallerInfo);
  if (ParseFlags.SeenL || ParseFlags.DropFileLocal) DoorSession.LocalMode = true;
  DoorSession.LocalEcho = !DoorSession.LocalMode;
  if (!DoorSession.LocalMode && !ParseFlags.SeenI) ApplyPortTables();
  if (!ParseFlags.SeenY) {
    // The program's directory is kept whole (a Linux path may be longer than
    // the 79 characters a DOS path had), and so is the bulletin's path.
    DoorSession.BulletinPath = Tasker.ProgramDir + HofBulletinName();
  }
  if (DoorSession.TimeLimitActive) {
    DoorSession.TicksLeft = int32_t{DoorSession.TimeLimitMinutes} * TicksPerMinute;
  }

  // The port opens last: for a remote session it picks the caller's line,
  // and when that is standard I/O the program has no local console of its
  // own from then on (a fatal error after this point goes to the standard
  // error). Its failures are fatal errors of their own numbers: 31 no
  // handed-over line while F+ asks for one, 32 the serial device.
  const uint8_t result = OpenCommPort();
  if (result == CommDeviceError) {
    // The serial device's number has no message of its own; why the device
    // failed goes to the standard error once the fatal screen has been read
    // and the video has given the terminal back (on the alternate screen it
    // would vanish), where the sysop or the BBS's log finds it.
    ChainExitRoutine(ReportCommFailure);
  }
  if (result != 0) FatalError(result, "");
}

void ResetCommandLine() {
  ParseFlags = ParseFlagsState{};
  Arguments.clear();
}

}  // namespace tarv
