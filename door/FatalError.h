// Fatal start-up errors: the numbered message for the sysop, the entry in the
// error log, a five-second pause and exit code 255, so that the BBS takes the
// line back. Also where the error log lives (the DVKLOG environment variable).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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

// Appends an entry to the error log for something the sysop must know
// although nothing failed (a damaged file set aside): `lines` as they are,
// then an empty line, each ending in CR LF, under the log's lock as the fatal
// errors' entries are. Nothing is shown. Returns 0 or the DOS-style error;
// the caller decides (a log that cannot be written ends nothing then).
int AppendToErrorLog(const std::vector<std::string>& lines);

// Takes the error log's path from DVKLOG (a directory, or a file name) when
// it names a place that exists; otherwise the log stays DVK.LOG in the
// current directory. Run once at start-up, before door setup.
void ResolveErrorLogPath();

}  // namespace tarv
