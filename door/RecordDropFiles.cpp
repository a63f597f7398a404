// Record drop files (being written: the readers come next).
#include "door/DropFiles.h"

namespace tarv {

void ReadRecordDropFile(const std::string&, const RecordLayout&) {}
void ReadSysRecord(const std::string&) {}
void ReadBoardExtras(const std::string&) {}
size_t RecordBytesNeeded(const RecordLayout&) { return 0; }
double Real48ToDouble(const uint8_t[6]) { return 0; }
void MbfSingleToReal48(const uint8_t[4], uint8_t real[6]) {
  for (int i = 0; i < 6; ++i) real[i] = 0;
}
double MbfSingleToDouble(const uint8_t[4]) { return 0; }

}  // namespace tarv
