#include "term/FileAccess.h"

#include <limits>

#include "session/Session.h"
#include "platform/Wait.h"
#include "term/Input.h"
#include "term/Output.h"
#include "term/Tasker.h"

namespace tarv {

int32_t FoundFileSize = 0;
std::string FoundFilePath;

namespace {

constexpr int AccessDenied = 5;    // another node holds the file
constexpr int FileNotFound = 2;
constexpr int NoMoreFiles = 18;    // the directory exists, no such file
constexpr int OpenAttempts = 10;
constexpr size_t MaxName = 79;  // what the missing-file screen shows of a name

bool HasWildcards(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

// One open of a name as DOS would find it: the exact name first, and when
// that does not exist the file whatever its case.
int OpenAsDos(const std::string& rawName, OpenHow how, LockKind lock, FileHandle& handle) {
  const std::string name = LinuxPath(rawName);
  if (how == OpenHow::Create) return OpenFile(NameOnDisk(name), how, lock, handle);
  const int result = OpenFile(name, how, lock, handle);
  if (result != FileNotFound) return result;
  const std::string onDisk = NameOnDisk(name);
  if (onDisk == name) return result;
  return OpenFile(onDisk, how, lock, handle);
}

// The lock a DOS sharing mode asks for: none when others may do anything
// (deny none), a read lock for a reader that denies others writing, a write
// lock for every writer.
LockKind LockForMode(uint8_t fileMode) {
  const uint8_t access = fileMode & 0x07;
  const uint8_t sharing = (fileMode >> 4) & 0x07;
  if (sharing == 4) return LockKind::None;
  return access == 0 ? LockKind::Shared : LockKind::Exclusive;
}

// Tries an open up to ten times while another node holds the file, giving
// the time slice away and pausing a little longer after each refusal (a few
// milliseconds in all); any other result ends the attempts at once.
template <typename OpenOnce>
int OpenWithRetry(BoundFile& file, OpenOnce openOnce) {
  CloseBoundFile(file);
  int result = 0;
  int attempts = 0;
  do {
    ++attempts;
    result = openOnce();
    if (result == AccessDenied && attempts < OpenAttempts) {
      if (*InDosFlag == 0) YieldSlice();
      PauseMs(attempts);
    }
  } while (result == AccessDenied && attempts < OpenAttempts);
  return result;
}

void NoteFound(const FoundFile& found) {
  FoundFileSize = found.Size > std::numeric_limits<int32_t>::max()
                      ? std::numeric_limits<int32_t>::max()
                      : static_cast<int32_t>(found.Size);
  FoundFilePath = found.Path;
}

}  // namespace

std::string LinuxPath(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::string NameOnDisk(const std::string& path, bool* exists) {
  FoundFile found;
  const bool there = !HasWildcards(path) && FindFirstFile(path, found) == 0;
  if (exists != nullptr) *exists = there;
  return there ? found.Path : LinuxPath(path);
}

// The record length plays no part in opening: records are read and written
// by their own modules, which know their size.
int OpenRecordRetry(BoundFile& file, uint16_t /*recordSize*/, uint8_t fileMode, uint8_t how) {
  const LockKind lock = LockForMode(fileMode);
  OpenHow openHow = (fileMode & 0x07) != 0 ? OpenHow::ReadWrite : OpenHow::Read;
  // Creating truncates only once the lock is held, so a node that is refused
  // leaves the other node's file as it was.
  if (how == 1) openHow = OpenHow::Create;
  return OpenWithRetry(file, [&] { return OpenAsDos(file.Name, openHow, lock, file.Handle); });
}

// Text files take no sharing mode from the caller: a reader takes a read lock
// and a writer (create or append) a write lock, so that no node ever reads a
// text file another node is half-way through writing.
int OpenTextRetry(BoundFile& file, uint8_t /*fileMode*/, uint8_t how) {
  OpenHow openHow = OpenHow::Read;
  LockKind lock = LockKind::Shared;
  if (how == 1) {
    openHow = OpenHow::Create;
    lock = LockKind::Exclusive;
  } else if (how == 2) {
    openHow = OpenHow::Append;
    lock = LockKind::Exclusive;
  }
  return OpenWithRetry(file, [&] { return OpenAsDos(file.Name, openHow, lock, file.Handle); });
}

void CloseBoundFile(BoundFile& file) {
  if (file.Handle.Fd >= 0) CloseFile(file.Handle);
  file.Handle.Fd = -1;
}

bool FileExists(const std::string& name) {
  FoundFile found;
  // The whole name counts: a door directory on Linux is often deeper than
  // the 79 characters a DOS path had, and a cut name would find nothing.
  if (FindFirstFile(name, found) != 0) return false;
  NoteFound(found);
  return true;
}

bool PathIsValid(const std::string& name) {
  bool found = false;
  return PathIsValid(name, found);
}

bool PathIsValid(const std::string& name, bool& found) {
  found = false;
  // The whole name counts, as in FileExists.
  if (HasWildcards(name)) return false;
  FoundFile file;
  const int result = FindFirstFile(name, file);
  if (result == 0) {
    NoteFound(file);
    found = true;
    return true;
  }
  return result == NoMoreFiles;
}

void ReportMissingFile(const std::string& name) {
  SetWindow(1, 1, 80, DoorSession.ScreenLines);
  ClearScreen();
  SetColorPair(3, 7);
  SetBackground(0);
  WriteText("Unable to find the file : ", false);
  SetColor(15);
  WriteText(CutText(name, MaxName), true);
  SetColorPair(3, 7);
  WriteText("Please notify SysOp.  Press almost any key to continue.", false);
  FlushInput();
  GetKey();
}

uint16_t MinWord(uint16_t a, uint16_t b) { return a < b ? a : b; }
uint16_t MaxWord(uint16_t a, uint16_t b) { return a > b ? a : b; }
int32_t MinLong(int32_t a, int32_t b) { return a < b ? a : b; }

uint8_t HexDigitValue(char ch) {
  const uint8_t low = static_cast<uint8_t>(ch) & 0x0F;
  if (ch >= '0' && ch <= '9') return low;
  return static_cast<uint8_t>(low + 9);
}

}  // namespace tarv
