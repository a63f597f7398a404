// File access for several nodes sharing one directory: opens with sharing
// modes and ten retries while another node holds the file, the existence
// tests, the missing-file screen and small value helpers.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Files.h"

namespace tarv {

// Size and on-disk path of the file the last successful FileExists or
// PathIsValid found.
extern int32_t FoundFileSize;
extern std::string FoundFilePath;

// A file bound to its name (DOS-style: found whatever its case).
struct BoundFile {
  std::string Name;
  FileHandle Handle;
};

// fileMode: 20h read deny-write, 21h write deny-write, 40h read deny-none,
// 11h write deny-all. how: 0 open existing, 1 create (truncate).
int OpenRecordRetry(BoundFile& file, uint16_t recordSize, uint8_t fileMode, uint8_t how);
// how: 0 read, 1 create (truncate) for writing, 2 append.
int OpenTextRetry(BoundFile& file, uint8_t fileMode, uint8_t how);
void CloseBoundFile(BoundFile& file);

// A path as Linux takes it: "\" and "/" both separate directories (names
// come so from the command line, the environment and drop files).
std::string LinuxPath(std::string path);
// The file `path` as it is on disk when some case of its name exists
// ("Door.Sys" finds DOOR.SYS, "tarv.hof" serves for TARV.HOF), else `path`
// itself with "/" separators; `exists` (when given) tells which. A name with
// wildcards is never looked up.
std::string NameOnDisk(const std::string& path, bool* exists = nullptr);

bool FileExists(const std::string& name);
bool PathIsValid(const std::string& name);
// The same look, telling also whether the file itself was found (FoundFilePath
// then names it), so that no second look is needed.
bool PathIsValid(const std::string& name, bool& found);
void ReportMissingFile(const std::string& name);

uint16_t MinWord(uint16_t a, uint16_t b);
uint16_t MaxWord(uint16_t a, uint16_t b);
int32_t MinLong(int32_t a, int32_t b);
uint8_t HexDigitValue(char ch);

}  // namespace tarv
