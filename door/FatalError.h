// Fatal start-up errors: the numbered message for the sysop, the entry in the
// error log, a five-second pause and exit code 255, so that the BBS takes the
// line back. Also where the error log lives (the DVKLOG environment variable).
#pragma once
#include <cstdint>
#include <string>

namespace tarv {

// Ends the program for a start-up problem: the numbered screen, the log entry
// (for the numbers that have a message), the five-second wait, exit code 255.
// `text` is the detail some messages carry (a file name, a format name).
[[noreturn]] void FatalError(uint8_t code, const std::string& text);

// Writes the five-line log entry for `message` and shows the message line;
// used only by FatalError (which has the log open).
void LogFatalMessage(const std::string& message);

// The message of error `code` with `text` put in its place; empty for a
// number that has no message.
std::string FatalMessage(uint8_t code, const std::string& text);
bool FatalMessageKnown(uint8_t code);

// Appends one entry to the error log for something the sysop should know of
// that is not a fatal error: the product name, `title` + " at " + the time
// and date of this moment (as the fatal entries write them) + ".", the
// message, and an empty line. Returns 0 or the DOS-style error of the log;
// the program goes on either way.
int LogNotice(const std::string& title, const std::string& message);

// As LogNotice, unless the log holds `message` already: for what stays true
// from one run to the next (a file the door leaves alone), said once rather
// than at every save. Returns 0 or the DOS-style error of the log.
int LogNoticeOnce(const std::string& title, const std::string& message);

// Takes the error log's path from DVKLOG (a directory, or a file name) when
// it names a place that exists; otherwise the log stays DVK.LOG in the
// current directory. Run once at start-up, before door setup.
void ResolveErrorLogPath();

}  // namespace tarv
