#include "door/FatalError.h"

#include <filesystem>
#include <system_error>

#include "door/CommandLine.h"
#include "session/Session.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "platform/Files.h"
#include "platform/Wait.h"
#include "term/FileAccess.h"
#include "term/LocalVideo.h"
#include "term/Output.h"
#include "term/Tasker.h"

namespace tarv {

namespace {

constexpr int FatalExitCode = 255;
constexpr int64_t ReadingPauseMs = 5000;  // so the sysop can read the screen
constexpr uint8_t LogSharing = 0x21;      // write, deny write
constexpr uint8_t TextRead = 0;
constexpr uint8_t TextAppend = 2;
constexpr uint8_t TextCreate = 1;
constexpr int FileNotFound = 2;
constexpr int WriteFault = 101;
constexpr size_t MaxName = 79;

struct FatalState {
  BoundFile Log;
  int LogResult = 0;      // the open's DOS result: 0 when the log is open
  std::string LogReason;  // the system's reason when the open failed
};
FatalState Fatal;

// Where the fatal screen goes. With a console of its own (a terminal, not
// handed to a caller) the program writes it there. Otherwise there is no
// screen: the standard error, which BBSes log, gets one plain line of the
// error instead (OneLineReport).
//
// Either way the screen is plain text on the terminal's NORMAL screen, never
// on the alternate screen the local video draws on: the terminal is restored
// when the program ends, and a message on the alternate screen would vanish
// with it, leaving the sysop nothing to read. Fatal errors come during
// start-up, before anything was drawn, so the video has normally not taken
// the terminal over yet; if it has, it gives the terminal back first.
bool ScreenOnConsole() { return LocalConsolePresent() && ConsoleIsTerminal(); }

void Show(const std::string& line) {
  // The terminal is in its own (cooked) mode: CR LF is right whether or not
  // it translates line ends.
  if (ScreenOnConsole()) ConsoleWrite(line + "\r\n");
}

// The error as one line for a log or a mail: "Tarvoline: ERROR 16: /L can
// not be used with either /C or /I" (the number alone when it has no
// message).
std::string OneLineReport(uint8_t code, const std::string& message) {
  return ProductName() + ": ERROR " + std::to_string(code) +
         (message.empty() ? "" : ": " + message) + "\n";
}

// The run-time's own report of an I/O error on the log: one line on the
// standard error (the log's name and the system's reason) and the error's
// number as exit code. The rest of the fatal screen does not appear.
[[noreturn]] void LogFailure(int code, const std::string& reason) {
  CloseBoundFile(Fatal.Log);
  EndWithIoError(code, reason.empty() ? Fatal.Log.Name : Fatal.Log.Name + " (" + reason + ")");
}

void WriteLog(const std::string& text) {
  if (Fatal.LogResult != 0) LogFailure(Fatal.LogResult, Fatal.LogReason);
  if (WriteToFile(Fatal.Log.Handle, text) != 0) LogFailure(WriteFault, LastFileFailure());
}

// The log is appended to, and created when it is missing (another node may
// be appending to it at the same moment: the write lock keeps entries whole).
// Returns the open's DOS result.
int OpenLogForAppending(BoundFile& log) {
  log = BoundFile{};
  log.Name = ErrorLogName();
  const int result = OpenTextRetry(log, LogSharing, TextAppend);
  return result == FileNotFound ? OpenTextRetry(log, LogSharing, TextCreate) : result;
}

void OpenLog() {
  Fatal.LogResult = OpenLogForAppending(Fatal.Log);
  Fatal.LogReason = Fatal.LogResult != 0 ? LastFileFailure() : std::string();
}

std::string Number(int value) { return std::to_string(value); }

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

std::string WithSlashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

uint8_t CurrentCode = 0;  // the number of the error being reported

}  // namespace

bool FatalMessageKnown(uint8_t code) {
  switch (code) {
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
    case 11: case 12: case 13: case 16: case 17: case 18: case 19: case 20:
    case 31:
      return true;
    default:
      return false;
  }
}

std::string FatalMessage(uint8_t code, const std::string& text) {
  switch (code) {
    case 2: return "Unknown or incorrect argument on command line.";
    case 3: return text + " file format not supported yet.";
    case 4: return "Unable to find " + text + ".  Check implementation or notify Sysop.";
    case 5: return "Error in " + text + ".  Check implementation.";
    case 6: return "Invald or missing numeric in /Z:nn.";
    case 7: return "Duplicate directives.";
    case 8: return "Path/Filename for Hall of Fame is not valid.";
    case 9: return text + " is not a valid path.";
    case 11: return "Invalid or missing numeric in /X:nn.";
    case 12: return "Hall of Fame limit out of range, must be in 1-19.";
    case 13: return "Invalid or missing value in /C:n.  'n' should be 1-8";
    case 16: return "/L can not be used with either /C or /I";
    case 17: return "Invalid format in /I:i:nnnn.";
    case 18: return text + " is not a valid Hexadecimal address in /I statement.";
    case 19: return "Invalid numeric in /A:x.";
    case 20: return "/A timeleft should be at least 5.";
    case 31: return "Unable to find/initialize FOSSIL driver.";
    default: return {};
  }
}

namespace {

// Lines 1 to 3 of a log entry.
void WriteLogHead() {
  // The time and date are those of the program's start, not of the error.
  WriteLog(ProductName() + "\r\n" +
           "Abnormal termination of program at " + Number(Tasker.StartHour) + ":" +
           Number(Tasker.StartMinute) + ":" + Number(Tasker.StartSecond) + "  " +
           Number(Tasker.StartMonth) + "/" + Number(Tasker.StartDay) + "/" +
           Number(Tasker.StartYear) + ".\r\n" +
           "ERROR " + Number(CurrentCode) + "\r\n");
}

// The daily event's fatal error: it runs from cron or the BBS's scheduler,
// with no screen to read and nobody to wait for. The log gets its entry as
// ever; the standard error (which cron mails) one line; no pause.
[[noreturn]] void EventFatalError(uint8_t code, const std::string& message) {
  OpenLog();
  if (!message.empty()) {
    WriteLogHead();
    WriteLog(message + "\r\n\r\n");
  }
  if (Fatal.LogResult != 0) LogFailure(Fatal.LogResult, Fatal.LogReason);
  CloseBoundFile(Fatal.Log);
  ErrorWrite(OneLineReport(code, message));
  EndProgram(FatalExitCode);
}

}  // namespace

void LogFatalMessage(const std::string& message) {
  WriteLogHead();
  Show(message);
  WriteLog(message + "\r\n\r\n");
}

void FatalError(uint8_t code, const std::string& text) {
  CurrentCode = code;
  if (ParseFlags.DailyEvent) {
    EventFatalError(code, FatalMessageKnown(code) ? FatalMessage(code, CutText(text, 255)) : "");
  }
  if (VideoIsOpen()) VideoClose();
  // The sysop's screen is cleared as the console's would be; a log gets no
  // control codes, only the one line.
  if (ScreenOnConsole()) {
    ConsoleWrite("\x1b[0m\x1b[H\x1b[2J");
  } else {
    ErrorWrite(OneLineReport(
        code, FatalMessageKnown(code) ? FatalMessage(code, CutText(text, 255)) : std::string()));
  }

  OpenLog();

  Show(ProductName() + " version " + ProductVersion() + ".");
  Show("");
  Show("Abnormal termination of program:");
  Show("");
  Show("ERROR " + Number(code));
  if (FatalMessageKnown(code)) LogFatalMessage(FatalMessage(code, CutText(text, 255)));
  Show("");
  Show("Check " + InfoDocName() + " for proper installation of this program.");
  Show("Report error message to SysOp.");
  Show("");
  Show("Error saved in " + ErrorLogName() + ".");

  PauseMs(ReadingPauseMs);
  Show("Now returning to BBS.");

  // A log that could not be opened fails here at the latest (for a number
  // without a message nothing was written to it).
  if (Fatal.LogResult != 0) LogFailure(Fatal.LogResult, Fatal.LogReason);
  CloseBoundFile(Fatal.Log);
  EndProgram(FatalExitCode);
}

int LogNotice(const std::string& title, const std::string& message) {
  BoundFile log;
  int result = OpenLogForAppending(log);
  if (result != 0) return result;
  const LocalDateTime now = LocalNow();
  result = WriteToFile(log.Handle, ProductName() + "\r\n" + title + " at " + Number(now.Hour) +
                                       ":" + Number(now.Minute) + ":" + Number(now.Second) +
                                       "  " + Number(now.Month) + "/" + Number(now.Day) + "/" +
                                       Number(now.Year) + ".\r\n" + message + "\r\n\r\n");
  CloseBoundFile(log);
  return result == 0 ? 0 : WriteFault;
}

bool LogHolds(const std::string& message) {
  // A log larger than this is read only this far: the message is then logged
  // again, which says it once more and loses nothing.
  constexpr size_t MostRead = size_t(4) << 20;
  BoundFile log;
  log.Name = ErrorLogName();
  if (OpenTextRetry(log, LogSharing, TextRead) != 0) return false;
  std::string content;
  const bool read = ReadFileUpTo(log.Handle, MostRead, content) == 0;
  CloseBoundFile(log);
  return read && content.find(message) != std::string::npos;
}

int LogNoticeOnce(const std::string& title, const std::string& message) {
  if (LogHolds(message)) return 0;
  return LogNotice(title, message);
}

void ResolveErrorLogPath() {
  std::string value = EnvironmentValue("DVKLOG");
  TrimSpaces(value);
  if (value.empty()) return;
  // The name table holds 79 characters. A longer Linux path is refused as a
  // whole (the log stays in the current directory) rather than cut into the
  // name of some other file.
  if (value.size() > MaxName) return;

  // "\" or "/" both separate directories. Linux has no drive letters, so a
  // value ending in ":" is a directory name like any other.
  std::string path = WithSlashes(value);
  // The log's own name (DVK.LOG), without a directory a previous call gave it.
  std::string logName = WithSlashes(ErrorLogName());
  logName.erase(0, logName.find_last_of('/') + 1);
  const size_t slash = path.find_last_of('/');
  const std::string lastPart = slash == std::string::npos ? path : path.substr(slash + 1);
  // A value names a directory when it ends in a separator, when its last part
  // has no "." (a file name would have an extension), or when it is a
  // directory that exists (Linux directories often have dots in their names).
  const bool directory = EndsInSeparator(path) || lastPart.find('.') == std::string::npos ||
                         PathIsValid(path + "/" + logName);
  if (directory) {
    if (!EndsInSeparator(path)) path += "/";
    path += logName;
  }

  // The full path, from the current directory where the value is relative.
  // When the full path would not fit the name table, the path as given serves
  // as well: the program never changes its current directory.
  std::error_code error;
  std::string full = std::filesystem::absolute(path, error).lexically_normal().string();
  if (error || full.size() > MaxName) full = path;
  if (full.size() > MaxName) return;

  if (PathIsValid(full)) SetNameString(4, full);
}

}  // namespace tarv
