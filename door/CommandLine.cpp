#include "door/CommandLine.h"

namespace tarv {

ParseFlagsState ParseFlags;

const std::array<uint16_t, 4> ComBaseTable = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
const std::array<uint16_t, 16> IrqVectorTable = {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
                                                 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77};
const std::array<uint8_t, 16> IrqPicMaskTable = {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F,
                                                 0xFB, 0xFB, 0xFB, 0xFB, 0xFB, 0xFB, 0xFB, 0xFB};
const std::array<uint8_t, 16> IrqPic2MaskTable = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                  0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F};

namespace {
std::vector<std::string> Arguments;
}  // namespace

void SetProgramArguments(int argc, char** argv) {
  Arguments.clear();
  for (int i = 1; i < argc; ++i) Arguments.emplace_back(argv[i]);
}

void SetProgramArguments(const std::vector<std::string>& arguments) { Arguments = arguments; }

// First form: the arguments are taken, not yet acted on.
void ParseCommandLine() {}

void ApplyPortTables() {}

void RemoveOptionLetter(std::string& argument) {
  argument.erase(0, argument.size() < 2 ? argument.size() : 2);
  if (!argument.empty() && argument[0] == ':') argument.erase(0, 1);
}

void ResetCommandLine() {
  ParseFlags = ParseFlagsState{};
  Arguments.clear();
}

}  // namespace tarv
