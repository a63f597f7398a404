// Text drop files (being written: the readers come next).
#include "door/DropFiles.h"

namespace tarv {

DropFileState DropFiles;
void ResetDropFileState() { DropFiles = DropFileState{}; }

void ReadTextDropFile(const std::string&, const TextLayout&) {}
void ReadGtUser() {}
void LocateDropFile(std::string&) {}
void ReadDropLine(uint8_t) { DropFiles.Line.clear(); }
void SetTimeLimit(int16_t) {}
void ApplyPortCharacter(char) {}
std::string WordOfLine(const std::string&, uint8_t) { return {}; }

}  // namespace tarv
