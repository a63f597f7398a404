#include "shell/Pager.h"

#include <cstdint>
#include <string_view>

#include "session/Session.h"
#include "platform/Exit.h"
#include "platform/Files.h"
#include "shell/ShellState.h"
#include "term/FileAccess.h"
#include "term/Input.h"
#include "term/Output.h"

// Document format, one command per line:
//
//   column 1     command: + text with line break, - text without, B pause,
//                E end, W window (WF: the full screen), C clear; any other
//                character makes the line a comment
//   column 2     F on a W line
//   column 3     background colour, a hex digit; a space keeps it
//   columns 4, 6 foreground on colour and on monochrome displays; a space in
//                either keeps both
//   column 8..   the text of a + or - line
//
// The pager counts no lines: the author places the B pauses so that no page
// scrolls off the caller's screen.

namespace tarv {

namespace {

constexpr size_t MaxLineLength = 255;
constexpr uint8_t ReadDenyWrite = 0x20;
constexpr uint8_t OpenForReading = 0;
constexpr uint8_t EscapeKey = 27;
constexpr uint8_t SpaceKey = ' ';
constexpr size_t TextColumn = 8;  // 1-based column where the text starts

// The state of one document being shown.
struct PagerRun {
  bool Stopped = false;    // ESC was pressed: stop at once
  char LastKind = 0;       // command of the last non-empty line
  bool LineBreak = false;  // the last non-empty line asked for a line break
};

char UpperAscii(char ch) {
  return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
}

// Takes the next line from `content` at `pos` into `line`, cut at 255
// characters (the rest of a longer line is skipped). A line ends in CR LF, LF
// or CR, so documents from DOS, Unix and old Mac editors all read alike.
void NextLine(const std::string& content, size_t& pos, std::string& line) {
  line.clear();
  while (pos < content.size()) {
    const char ch = content[pos++];
    if (ch == '\n') return;
    if (ch == '\r') {
      if (pos < content.size() && content[pos] == '\n') ++pos;
      return;
    }
    if (line.size() < MaxLineLength) line.push_back(ch);
  }
}

// Reads one key into the shell's record; true when it is ESC.
bool ReadKeyIsEscape() {
  ShellLastKey = GetKey();
  return ShellLastKey == EscapeKey;
}

// Acts on the keys typed while text goes out: ESC stops, space pauses until
// the next key (ESC then stops too), anything else is thrown away.
void HandleTypedKeys(PagerRun& run) {
  while (!run.Stopped && KeyWaiting()) {
    if (ReadKeyIsEscape()) {
      run.Stopped = true;
    } else if (ShellLastKey == SpaceKey) {
      FlushInput();
      // The pause waits through GetKey rather than by polling KeyWaiting:
      // GetKey keeps the inactivity and carrier watch (and gives the time
      // slice away while it waits), so a caller who hangs up or walks away
      // during the pause ends the program as at any other prompt instead
      // of leaving it waiting for ever.
      if (ReadKeyIsEscape()) run.Stopped = true;
      FlushInput();
    } else {
      FlushInput();
    }
  }
}

// Writes the text of a + or - line one character per write, so that ESC and
// space take effect within a character.
void WriteTextColumns(const std::string& line, PagerRun& run) {
  for (size_t i = TextColumn - 1; i < line.size() && !run.Stopped; ++i) {
    WriteText(std::string_view(&line[i], 1), false);
    HandleTypedKeys(run);
  }
}

void SetLineColours(const std::string& line) {
  if (line.size() >= 3 && line[2] != ' ') SetBackground(HexDigitValue(line[2]));
  if (line.size() >= 6 && line[3] != ' ' && line[5] != ' ') {
    SetColorPair(HexDigitValue(line[3]), HexDigitValue(line[5]));
  }
}

// Handles one non-empty line.
void HandleLine(const std::string& line, PagerRun& run) {
  const char kind = UpperAscii(line[0]);
  run.LastKind = kind;
  run.LineBreak = kind == '+';
  switch (kind) {
    case 'W':
      if (line.size() >= 2 && UpperAscii(line[1]) == 'F')
        SetWindow(1, 1, 80, DoorSession.ScreenLines);
      break;
    case 'C':
      SetLineColours(line);
      ClearScreen();
      break;
    case 'B':
      SetLineColours(line);
      WriteText("Press almost any key to continue.", false);
      FlushInput();
      if (ReadKeyIsEscape()) run.Stopped = true;
      // The prompt goes, and the next text starts on its line.
      CursorToLineStart();
      ClearToEndOfLine();
      break;
    case 'E':
      SetLineColours(line);
      WriteText("", true);
      WriteText("Press almost any key to continue game.", false);
      FlushInput();
      ShellLastKey = GetKey();
      break;
    case '+':
    case '-':
      SetLineColours(line);
      WriteTextColumns(line, run);
      break;
    default:  // a comment
      break;
  }
  if (run.LineBreak && !run.Stopped) WriteText("", true);
}

void PageDocument(const std::string& content) {
  PagerRun run;
  size_t pos = 0;
  std::string line;
  line.reserve(MaxLineLength);
  while (pos < content.size()) {
    NextLine(content, pos, line);
    // An empty line writes nothing and leaves the remembered kind and line
    // break as they were.
    if (line.empty()) continue;
    HandleLine(line, run);
    if (run.Stopped || run.LastKind == 'E') break;
  }
}

}  // namespace

void ShowTextFile(const std::string& path) {
  // The path is not cut to 79 characters here: a program directory may be
  // deeper than that on this system, and the file helpers apply whatever
  // limit they keep, the same for the caller's FileExists check and ours.
  if (!FileExists(path)) return;
  BoundFile file{path, {}};
  if (OpenTextRetry(file, ReadDenyWrite, OpenForReading) != 0) return;
  // The whole document is read in one call and the file closed at once. The
  // platform has no partial read, so where a 65520-byte read buffer was once
  // refilled, a longer document is simply held whole and still paged to its
  // end.
  std::string content;
  const int result = ReadWholeFile(file.Handle, content);
  CloseBoundFile(file);
  if (result != 0) EndWithIoError(result, file.Name);
  PageDocument(content);
}

}  // namespace tarv
