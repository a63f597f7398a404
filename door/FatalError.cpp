#include "door/FatalError.h"

#include "platform/Exit.h"

namespace tarv {

// First form: the program ends with 255; the screen and the log follow.
void FatalError(uint8_t /*code*/, const std::string& /*text*/) { EndProgram(255); }
void LogFatalMessage(const std::string& /*message*/) {}
std::string FatalMessage(uint8_t /*code*/, const std::string& /*text*/) { return {}; }
bool FatalMessageKnown(uint8_t /*code*/) { return false; }
void ResolveErrorLogPath() {}

}  // namespace tarv
