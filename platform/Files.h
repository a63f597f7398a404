// Files as the program uses them: DOS-style names (found whatever their case,
// with * and ? wildcards), DOS sharing modes mapped onto open-file-description
// locks, and whole-file replacement by rename. Results are DOS error numbers:
// 0 success, 2 file not found, 3 path not found, 5 access denied (another
// node holds the file), 18 no more files, 100 read error, 101 write error.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

enum class LockKind {
  None,       // deny none: no lock
  Shared,     // deny write, reading: a read lock
  Exclusive,  // writing: a write lock
};

enum class OpenHow {
  Read,     // an existing file, for reading
  Create,   // create or truncate, for writing
  Append,   // an existing file, for writing at its end
  ReadWrite // an existing file, for reading and writing
};

struct FileHandle {
  int Fd = -1;
};

// Opens `path` and takes the lock without waiting. Returns 0, 2, 3, 5 (the
// lock is held by another open file), or another DOS-style number.
int OpenFile(const std::string& path, OpenHow how, LockKind lock, FileHandle& file);
void CloseFile(FileHandle& file);
// Reads the whole rest of the file. Returns 0 or 100.
int ReadWholeFile(FileHandle& file, std::string& content);
// Writes all bytes. Returns 0 or 101.
int WriteToFile(FileHandle& file, std::string_view bytes);
int SyncFile(FileHandle& file);

struct FoundFile {
  std::string Path;  // the name as it is on disk, with its directory
  int64_t Size = 0;
};

// Finds the first ordinary file (not a directory, not hidden) matching
// `pattern`: its directory part may use "/" or "\"; its name part is matched
// case-insensitively, with * and ? as DOS matches them. Returns 0 (found),
// 18 (the directory exists but nothing matches), 3 (the directory does not
// exist).
int FindFirstFile(const std::string& pattern, FoundFile& found);

// Replaces `path` with `content` so that readers see the old file or the new
// one and a crash never leaves a short one: a temporary file in the same
// directory, fsync, rename over `path`, fsync of the directory. Returns 0 or a
// DOS-style number.
int ReplaceFile(const std::string& path, std::string_view content);
// As ReplaceFile, with a temporary file whose name begins with "." (hidden):
// a mailer that sends every file of a folder but hidden ones never sends
// the file half-written.
int ReplaceFileUnseen(const std::string& path, std::string_view content);

// The directory of the running executable, ending in "/".
std::string ExecutableDir();

// The value of an environment variable, empty when unset.
std::string EnvironmentValue(const char* name);

}  // namespace tarv
