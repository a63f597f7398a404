// Text drop files: one generic reader driven by a layout, the format's extra
// step, GTUSER.BBS, and the steps the record readers share (locating the
// file, the time policy).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "door/CommandLine.h"
#include "door/DropFiles.h"
#include "door/DropFilesInternal.h"
#include "door/FatalError.h"
#include "door/KnownBbses.h"
#include "session/Session.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "platform/Files.h"
#include "term/FileAccess.h"
#include "term/Output.h"
#include "term/Tasker.h"

namespace tarv {

DropFileState DropFiles;

void ResetDropFileState() { DropFiles = DropFileState{}; }

namespace {

constexpr size_t MaxLine = 255;
constexpr size_t MaxNameField = 39;
constexpr uint8_t ReadDenyNone = 0x40;
constexpr uint8_t OpenForReading = 0;
constexpr char DosEndOfFile = 0x1A;

constexpr uint8_t ErrorFormat = 5;
constexpr uint8_t ErrorDuplicate = 7;
constexpr uint8_t ErrorMissing = 4;
constexpr uint8_t ErrorBadPath = 9;

// A drop file last written more than this long before the start is worth a
// word in the error log.
constexpr int64_t StaleDropFileSeconds = 60 * 60;

bool IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// A real number as the drop files write them: an optional sign, digits with
// optional decimals, an optional exponent, and nothing else.
bool ParseReal(const std::string& text, double& value) {
  size_t at = 0;
  const size_t size = text.size();
  auto digitsFrom = [&](size_t from) {
    size_t end = from;
    while (end < size && text[end] >= '0' && text[end] <= '9') ++end;
    return end - from;
  };
  bool negative = false;
  if (at < size && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const size_t numberStart = at;
  const size_t whole = digitsFrom(at);
  at += whole;
  size_t fraction = 0;
  if (at < size && text[at] == '.') {
    fraction = digitsFrom(at + 1);
    at += 1 + fraction;
  }
  if (whole == 0 && fraction == 0) return false;
  if (at < size && (text[at] == 'e' || text[at] == 'E')) {
    size_t exponentAt = at + 1;
    if (exponentAt < size && (text[exponentAt] == '+' || text[exponentAt] == '-')) ++exponentAt;
    const size_t exponentDigits = digitsFrom(exponentAt);
    if (exponentDigits == 0) return false;
    at = exponentAt + exponentDigits;
  }
  if (at != size) return false;
  // The text is checked, so strtod meets only digits, "." and an exponent
  // (the program keeps the "C" locale, whose decimal point is "."). A value
  // beyond a double's range comes back endless, one below it as zero.
  const double magnitude = std::strtod(text.c_str() + numberStart, nullptr);
  value = negative ? -magnitude : magnitude;
  return true;
}

// A whole number of the 16-bit range: an optional sign and digits.
bool ParseInteger(const std::string& text, int32_t& value) {
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at == text.size()) return false;
  int32_t magnitude = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') return false;
    magnitude = magnitude * 10 + (text[at] - '0');
    if (magnitude > 32768) return false;
  }
  value = negative ? -magnitude : magnitude;
  return value <= 32767;
}

// The next line of `content` from `at`: CR LF, LF and CR all end a line.
// Moves `at` past the line end; a line longer than 255 is cut, as a line of
// 255 characters was read and the rest of the line skipped.
std::string NextLine(const std::string& content, size_t& at) {
  const size_t end = content.find_first_of("\r\n", at);
  const size_t stop = end == std::string::npos ? content.size() : end;
  std::string line = content.substr(at, std::min(stop - at, MaxLine));
  at = stop;
  if (at < content.size()) {
    if (content[at] == '\r' && at + 1 < content.size() && content[at + 1] == '\n') ++at;
    ++at;
  }
  return line;
}

// The most lines a reader can ask for (line numbers go up to 255): what is
// kept of a text drop file, however big the file is.
constexpr size_t MostLines = 255;

// Reads the lines of an open text drop file as NextLine splits them, each
// cut to 255 characters, up to `mostLines` of them or the DOS end-of-file
// mark (Ctrl-Z, which some BBSes still put after the last line), and gives
// them back with plain LF line ends. The file is read a block at a time and
// the rest of an over-long line is passed over, so a file of any size costs
// no more memory than the lines kept: a damaged or hostile drop file of a
// hundred megabytes is no reason to take a hundred megabytes.
int ReadKeptLines(FileHandle& file, size_t mostLines, std::string& lines) {
  lines.clear();
  std::string line;
  size_t kept = 0;
  bool afterCr = false;  // the last byte ended a line with CR: an LF now belongs to it
  bool inLine = false;   // bytes of a line not yet ended were read
  char buffer[65536];
  for (;;) {
    const int64_t n = ReadSome(file, buffer, sizeof buffer);
    if (n < 0) return 100;
    if (n == 0) break;
    for (int64_t i = 0; i < n; ++i) {
      const char ch = buffer[i];
      if (afterCr) {
        afterCr = false;
        if (ch == '\n') continue;
      }
      if (ch == DosEndOfFile) {
        if (inLine) lines += line + "\n";
        return 0;
      }
      if (ch == '\r' || ch == '\n') {
        lines += line + "\n";
        line.clear();
        inLine = false;
        afterCr = ch == '\r';
        if (++kept == mostLines) return 0;
        continue;
      }
      inLine = true;
      if (line.size() < MaxLine) line.push_back(ch);
    }
  }
  if (inLine) lines += line + "\n";
  return 0;
}

// Reads the current text drop file's lines into memory in one piece.
void LoadTextDropFile() {
  BoundFile file{DropFiles.PathOnDisk, {}};
  int result = OpenTextRetry(file, ReadDenyNone, OpenForReading);
  if (result == 0) {
    result = ReadKeptLines(file.Handle, MostLines, DropFiles.Content);
    CloseBoundFile(file);
  }
  if (result != 0) FatalError(ErrorFormat, DropFiles.Path);
  DropFiles.ContentRead = true;
}

// Reads the time line: a real number of minutes, or of seconds.
int16_t ReadTimeLine(uint8_t line, bool inMinutes) {
  ReadDropLine(line);
  std::string text = DropFiles.Line;
  TrimSpaces(text);
  double value = 0;
  if (!ParseReal(text, value)) FatalError(ErrorFormat, DropFiles.Path);
  return MinutesFromReal(inMinutes ? value : value / 60);
}

// The format's own extra step after the common ones.
void RunKindStep(uint8_t kind) {
  DoorSessionState& s = DoorSession;
  switch (kind) {
    case 1:  // first and last name on two lines
      ReadDropLine(8);
      s.UserName = JoinNames(s.UserName, DropFiles.Line);
      break;
    case 2: {
      ReadDropLine(15);
      std::string remote = DropFiles.Line;
      TrimSpaces(remote);
      if (!remote.empty() && remote[0] == '0') ParseFlags.DropFileLocal = true;
      ReadDropLine(3);
      const std::string realName = DropFiles.Line;
      ReadDropLine(1);
      s.CallerInfoKnown = true;
      s.CallerInfo = CutText("#" + DropFiles.Line + " " + realName, MaxNameField);
      break;
    }
    case 3:
      ReadDropLine(28);
      if (Contains(DropFiles.Line, "LOCAL")) ParseFlags.DropFileLocal = true;
      break;
    case 4:
      ReadDropLine(6);
      s.UserName = JoinNames(s.UserName, DropFiles.Line);
      ReadDropLine(3);
      s.CallerInfoKnown = true;
      s.CallerInfo = CutText(DropFiles.Line, MaxNameField);
      break;
    case 5:
      ReadDropLine(2);
      if (Contains(DropFiles.Line, "LOCAL")) ParseFlags.DropFileLocal = true;
      break;
    case 6:
      ReadDropLine(1);
      s.CallerInfoKnown = true;
      s.CallerInfo = CutText("#" + DropFiles.Line, MaxNameField);
      ReadDropLine(5);
      if (!DropFiles.Line.empty() && DropFiles.Line[0] == '0') ParseFlags.DropFileLocal = true;
      break;
    case 7:
      ReadDropLine(21);
      if (Contains(DropFiles.Line, "LOCAL")) ParseFlags.DropFileLocal = true;
      break;
    default:
      break;
  }
}

// The socket handle of DOOR32.SYS: a descriptor number, or -1 when the line
// names none (-1 itself, a blank line, anything that is not a number).
int32_t ReadHandleLine(uint8_t line) {
  ReadDropLine(line);
  std::string text = DropFiles.Line;
  TrimSpaces(text);
  if (text.empty()) return -1;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return -1;
  }
  return static_cast<int32_t>(value);
}

}  // namespace

// --- shared with the record readers ------------------------------------------

int16_t MinutesFromReal(double minutes) {
  // Truncated toward zero. A value beyond the 16-bit range is held at its
  // end rather than wrapped: a caller with a million minutes left gets the
  // most the session allows, not a handful.
  if (std::isnan(minutes)) return 0;
  const double whole = std::trunc(minutes);
  if (whole >= 32767) return 32767;
  if (whole <= -32768) return -32768;
  return static_cast<int16_t>(whole);
}

std::string JoinNames(const std::string& first, const std::string& last) {
  // A caller known by one name (the BBS leaves the last-name line empty)
  // keeps that name without a trailing blank.
  if (last.empty()) return first;
  return CutText(first + " " + last, MaxNameField);
}

// --- the steps -----------------------------------------------------------------

namespace {

// A time span in whole minutes up to two hours, whole hours up to two days,
// whole days beyond.
std::string AgeText(int64_t seconds) {
  const int64_t minutes = seconds / 60;
  const auto count = [](int64_t n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
  };
  if (minutes < 2 * 60) return count(minutes, "minute");
  if (minutes < 48 * 60) return count(minutes / 60, "hour");
  return count(minutes / (24 * 60), "day");
}

// A BBS writes the drop file just before it starts the door, and leaves old
// ones where they are: a drop file written long before the start is most
// often one left by an earlier run, read because the door's command line
// names the wrong kind or place (and the door then serves whatever line that
// file names). The error log says so, with the file's age.
void NoteStaleDropFile() {
  int64_t written = 0;
  if (FileWrittenAt(DropFiles.PathOnDisk, written) != 0) return;
  const int64_t age = Tasker.StartSeconds - written;
  if (age <= StaleDropFileSeconds) return;
  LogNotice("Old drop file read",
            DropFiles.PathOnDisk + " was last written " + AgeText(age) +
                " before the door started. A drop file left by an earlier run is the usual "
                "cause: check the drop-file option and directory on the door's command line.");
}

}  // namespace

void LocateDropFile(std::string& fileName) {
  if (ParseFlags.SeenDropFile) FatalError(ErrorDuplicate, "");
  ParseFlags.SeenDropFile = true;
  std::string& argument = ParseFlags.CurrentArgument;
  bool found = false;
  if (argument.size() > 2) {
    RemoveOptionLetter(argument);
    std::string directory = argument;
    // A directory given with either separator ends in one; the one added is
    // the kind the directory already uses ("C:\BBS" gets "\", "/srv/bbs" and
    // a bare "node1" get "/").
    if (!directory.empty() && directory.back() != ':' && !IsSeparator(directory.back()))
      directory += directory.find('\\') != std::string::npos ? '\\' : '/';
    // The path is not cut to 79 characters: a door directory on this system
    // is often deeper than a DOS path could be, and the file helpers take
    // the whole name.
    fileName = directory + fileName;
    if (!PathIsValid(fileName, found)) FatalError(ErrorBadPath, directory);
  } else {
    found = FileExists(fileName);
  }
  if (!found) FatalError(ErrorMissing, fileName);
  DropFiles.Path = fileName;
  // Opened by its name on disk: found once, never looked for again.
  DropFiles.PathOnDisk = FoundFilePath;
  DropFiles.Content.clear();
  DropFiles.ContentRead = false;
  NoteStaleDropFile();
}

// Each fact is read from the top of the file by line number, so a layout's
// lines may come in any order. The file is read once, when the first line is
// asked for, and every line is served from that copy: re-opening the file
// for each line would only read the same bytes again.
void ReadDropLine(uint8_t n) {
  if (!DropFiles.ContentRead) LoadTextDropFile();
  DropFiles.Line.clear();
  size_t at = 0;
  const std::string& content = DropFiles.Content;
  for (int line = 1; line <= n; ++line) {
    if (at >= content.size()) {
      DropFiles.Line.clear();  // past the end of the file
      return;
    }
    DropFiles.Line = NextLine(content, at);
  }
}

void SetTimeLimit(int16_t minutes) {
  DoorSessionState& s = DoorSession;
  s.TimeLimitMinutes = minutes;
  s.TimeLimitActive = true;
  // Two minutes are kept back for the goodbye; a caller with less than ten
  // still gets eight.
  if (s.TimeLimitMinutes < 10)
    s.TimeLimitMinutes = 8;
  else
    s.TimeLimitMinutes = static_cast<int16_t>(s.TimeLimitMinutes - 2);
  if (ParseFlags.SeenZ) {
    const uint16_t cap = static_cast<uint16_t>(ParseFlags.ZMinutes - 2);
    s.TimeLimitMinutes =
        static_cast<int16_t>(std::min(static_cast<uint16_t>(s.TimeLimitMinutes), cap));
  }
  s.TimeLimitMinutes =
      static_cast<int16_t>(std::min(static_cast<uint16_t>(s.TimeLimitMinutes), uint16_t{90}));
}

void ApplyPortCharacter(char ch) {
  DoorSessionState& s = DoorSession;
  switch (ch) {
    case '0':
      ParseFlags.DropFileLocal = true;
      break;
    case '1':
    case '3':
      s.LocalMode = false;
      s.ComPortIndex = static_cast<uint16_t>(ch - '1');
      break;
    case '2':
    case '4':
      s.LocalMode = false;
      s.ComPortIndex = static_cast<uint16_t>(ch - '1');
      s.UartIrq = 3;
      break;
    default:
      break;  // the session stays local unless an option says otherwise
  }
}

std::string WordOfLine(const std::string& line, uint8_t n) {
  std::string text = line;
  for (uint8_t word = 1; word < n; ++word) {
    const size_t blank = text.find(' ');
    if (blank == std::string::npos) break;  // no blank left: nothing removed
    const size_t next = text.find_first_not_of(' ', blank);
    text.erase(0, next == std::string::npos ? text.size() : next);
  }
  const size_t blank = text.find(' ');
  if (blank != std::string::npos) text.erase(blank);
  return text;
}

void ReadTextDropFile(const std::string& name, const TextLayout& layout) {
  DoorSessionState& s = DoorSession;
  std::string fileName = name;
  LocateDropFile(fileName);

  if (layout.HasName) {
    ReadDropLine(layout.NameLine);
    s.UserName = CutText(DropFiles.Line, MaxNameField);  // as it stands, not trimmed
    s.UserNameKnown = true;
  } else {
    s.UserNameKnown = false;
  }

  if (layout.HasTime)
    SetTimeLimit(ReadTimeLine(layout.TimeLine, layout.TimeInMinutes != 0));
  else
    s.TimeLimitActive = false;

  if (layout.HasScreenLines) {
    ReadDropLine(layout.ScreenLinesLine);
    std::string text = DropFiles.Line;
    TrimSpaces(text);
    int32_t lines = 0;
    if (!ParseInteger(text, lines)) FatalError(ErrorFormat, DropFiles.Path);
    s.ScreenLines = static_cast<uint8_t>(lines & 0xFF);
    if (s.ScreenLines > 24) --s.ScreenLines;
  }

  if (!ParseFlags.SeenC && !ParseFlags.SeenI && !ParseFlags.SeenL) {
    ReadDropLine(layout.PortLine);
    const size_t column = layout.PortColumn;
    // A line too short to have the column counts as any other character.
    ApplyPortCharacter(column >= 1 && column <= DropFiles.Line.size() ? DropFiles.Line[column - 1]
                                                                      : '\0');
  }

  RunKindStep(layout.Kind);

  DropFiles.Content.clear();
  DropFiles.Content.shrink_to_fit();
  DropFiles.ContentRead = false;
}

// DOOR32.SYS, as every current BBS writes it:
//   1 the line's kind (0 local, 1 serial, 2 telnet)   6 the caller's real name
//   2 the handle of the line                          7 the caller's alias
//   3 the speed  4 the BBS  5 the user's record       8 the security level
//   9 the minutes left  10 the emulation  11 the node
// Line 1 is not believed: one BBS writes 0 ("local") while it hands over a
// live telnet socket, another names its own live socket while it relays the
// caller through standard I/O. The caller is remote; OpenCommPort tells the
// line: standard I/O when it is there, else the socket the handle names. The
// file gives no screen length; ScreenLines stays 24.
void ReadDoor32Sys() {
  DoorSessionState& s = DoorSession;
  std::string fileName = "DOOR32.SYS";
  LocateDropFile(fileName);

  // The name the caller goes by on the board is the alias; a board without
  // aliases leaves that line empty (or blank) and the real name serves. A
  // file with neither gives no name at all: the Hall of Fame then asks the
  // caller for one rather than entering a blank.
  auto blank = [](std::string text) {
    TrimSpaces(text);
    return text.empty();
  };
  ReadDropLine(7);
  std::string name = DropFiles.Line;
  if (blank(name)) {
    ReadDropLine(6);
    name = DropFiles.Line;
  }
  s.UserNameKnown = !blank(name);
  s.UserName = s.UserNameKnown ? CutText(name, MaxNameField) : std::string();

  // What this BBS writes unlike the format says.
  ReadDropLine(4);
  const BbsDeviations deviations = DeviationsOf(DropFiles.Line);
  s.SocketTelnet = !deviations.PlainSocket;

  // Minutes (or seconds, rounded down to minutes), through the same policy
  // as every drop file: two kept back for the board, at most 90, and the /Z
  // cap.
  SetTimeLimit(ReadTimeLine(9, !deviations.TimeInSeconds));

  // The line, unless an option before this one already said where the caller
  // is (as with the port line of the other drop files).
  if (!ParseFlags.SeenC && !ParseFlags.SeenI && !ParseFlags.SeenL) {
    s.LocalMode = false;
    s.SocketHandle = ReadHandleLine(2);
  }

  DropFiles.Content.clear();
  DropFiles.Content.shrink_to_fit();
  DropFiles.ContentRead = false;
}

void ReadGtUser() {
  DoorSessionState& s = DoorSession;
  std::string fileName = "GTUSER.BBS";
  LocateDropFile(fileName);
  DropFiles.GtUserPath = fileName;

  // One plain open, no retries; a failure here is an I/O error of the run,
  // not a fatal error of the set-up.
  FileHandle handle;
  int result = OpenFile(FoundFilePath, OpenHow::Read, LockKind::None, handle);
  std::string content;
  if (result == 0) {
    result = ReadKeptLines(handle, 1, content);
    CloseFile(handle);
  }
  if (result != 0) EndWithIoError(result, fileName);
  size_t at = 0;
  const std::string line = NextLine(content, at);

  s.UserNameKnown = true;
  const std::string first = WordOfLine(line, 2);
  const std::string last = WordOfLine(line, 3);
  s.UserName = last == ";" ? CutText(first, MaxNameField) : JoinNames(first, last);

  s.TimeLimitActive = true;
  double minutes = 0;
  if (!ParseReal(WordOfLine(line, 8), minutes)) FatalError(ErrorFormat, fileName);
  SetTimeLimit(MinutesFromReal(minutes));

  // Unlike the other readers this one does not step aside for C, I or L.
  if (Contains(WordOfLine(line, 5), "LOCAL")) {
    ParseFlags.DropFileLocal = true;
  } else {
    s.LocalMode = false;
    if (!ParseFlags.SeenC && !ParseFlags.SeenI) s.ComPortIndex = 0;
  }
}

}  // namespace tarv
