// Files as the program uses them: DOS-style names (found whatever their case,
// with * and ? wildcards), DOS sharing modes mapped onto open-file-description
// locks, and whole-file replacement by rename. Results are DOS error numbers:
// 0 success, 2 file not found, 3 path not found, 5 access denied (another
// node holds the file), 18 no more files, 100 read error, 101 write error.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// lock is held by another open file, or the system refused the open), or
// another DOS-style number. Only ordinary files and character devices open:
// a directory, FIFO, socket or block device is refused with 5 (a FIFO is
// never waited on).
int OpenFile(const std::string& path, OpenHow how, LockKind lock, FileHandle& file);
void CloseFile(FileHandle& file);
// Reads the whole rest of the file. Returns 0 or 100.
int ReadWholeFile(FileHandle& file, std::string& content);
// Reads the rest of the file, but keeps no more than `limit` bytes of it
// (the rest is not read). Returns 0 or 100.
int ReadFileUpTo(FileHandle& file, size_t limit, std::string& content);
// Reads the next bytes into `buffer` (at most `size`): the count, 0 at the
// end of the file, -1 on a read error.
int64_t ReadSome(FileHandle& file, char* buffer, size_t size);
// Writes all bytes. Returns 0 or 101.
int WriteToFile(FileHandle& file, std::string_view bytes);
int SyncFile(FileHandle& file);

// --- locks that are waited for ---------------------------------------------
// A companion lock file guards a file that is replaced by rename (a lock on
// the replaced file itself would not survive the rename).

// Opens the lock file `path` for `lock` without taking it yet, creating the
// file empty when it is missing (it is never truncated nor written): for
// reading and writing, or, for a shared lock, for reading alone when that is
// all this user may. Returns 0 or a DOS-style number (5 for anything but an
// ordinary file).
int OpenLockFile(const std::string& path, LockKind lock, FileHandle& file);

// Takes `lock` on an open file, waiting in the kernel while another open
// file holds a conflicting one, for at most `timeoutMs`. Returns 0; 5 when
// the other still holds it at the end; another DOS-style number at once for
// a failure that no wait can cure (the reason is in LastFileFailure). With
// the fake clock in use nothing blocks: the lock is tried every 100 ms of
// fake time, the fake clock moved on between tries.
int WaitForLock(FileHandle& file, LockKind lock, int64_t timeoutMs);

// A lock held on a lock file while this record lives, let go when it goes
// (also when a failure ends the program while it is held).
struct HeldLock {
  FileHandle Handle;
  HeldLock() = default;
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock();
};

// Opens the lock file `path` (OpenLockFile) and takes `lock` on it, waiting
// up to `timeoutMs` (WaitForLock). Returns 0 with the lock held; 5 when
// another open file held it throughout; another DOS-style number at once for
// a failure no wait cures. After a failure nothing is held, and the reason
// is in LastFileFailure.
int HoldLock(const std::string& path, LockKind lock, int64_t timeoutMs, HeldLock& held);

// Test seam: called before each fake-time step of WaitForLock with the time
// waited so far (a test lets the other holder go from it). nullptr: none.
using LockWaitHook = void (*)(int64_t waitedMs);
void SetLockWaitHook(LockWaitHook hook);

// --- why a file operation failed ------------------------------------------

// The system's reason for the failure of the last file operation of this
// module that failed ("Permission denied", "Is a directory"); empty when the
// last one did not fail or gave no reason.
std::string LastFileFailure();
// `path` with that reason, for a message: "path (reason)", or `path` alone.
std::string FailedPath(const std::string& path);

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

// When the file `path` (what its links lead to) was last written, in seconds
// since 1970 as WallClockSeconds counts them. Returns 0, 2, 3 or 5 (the
// reason in LastFileFailure).
int FileWrittenAt(const std::string& path, int64_t& seconds);

// Replaces `path` with `content` so that readers see the old file or the new
// one and a crash never leaves a short one: a temporary file in the same
// directory (the name followed by ".tmp" and six characters), fsync, rename
// over `path`, fsync of the directory. What a sysop set up is kept: the
// replaced file's group and mode pass to the new file (a group this user is
// no member of cannot be given: the file is replaced all the same, and the
// notice hook hears of it); a symbolic link is followed and the file it leads to is replaced in that
// file's own directory (a link that leads nowhere yet makes that file), the
// link staying as it was; a character device (such as /dev/null) is written
// to as a stream; a directory, FIFO, socket or block device in the way is
// left alone and refused with 5. Returns 0 or a DOS-style number (the reason
// in LastFileFailure).
int ReplaceFile(const std::string& path, std::string_view content);
// As ReplaceFile, with a temporary file whose name begins with "." (hidden):
// a mailer that sends every file of a folder but hidden ones never sends
// the file half-written.
int ReplaceFileUnseen(const std::string& path, std::string_view content);

// Many files placed at once, each unseen by a mailer until it is whole and
// on disk, with a few syncs for all of them rather than two for each:
//   1. WriteHiddenFile for each: the bytes go to the hidden file "." + name
//      in its directory (made, or emptied when one is there, say a
//      leftover of a write that was stopped; a link there is refused), not
//      synced;
//   2. SyncFileSystems of their directories: everything is on disk;
//   3. RevealHiddenFile for each: renamed to its name, replacing a file of
//      that name (whose group and mode it takes, as ReplaceFile keeps them);
//   4. SyncFileSystems again: the new names are on disk.
// Each returns 0 or a DOS-style number (the reason in LastFileFailure):
// WriteHiddenFile 3, 5 or 101; RevealHiddenFile 2, 3, 5 or 101;
// SyncFileSystems 3 or 101.
// With `groupReads` the file's group may read it (and its owner read and
// write it) whatever the umask: a mailer of the group must send it.
int WriteHiddenFile(const std::string& dir, const std::string& name, std::string_view content,
                    bool groupReads = false);
int RevealHiddenFile(const std::string& dir, const std::string& name);
// One sync (syncfs) for each file system among those the directories are on.
int SyncFileSystems(const std::vector<std::string>& dirs);

// Whether a replacement of `path` (ReplaceFile) could go ahead as far as
// what stands there tells, links followed: 0 for nothing there yet (in a
// directory that exists), an ordinary file, or with `deviceAllowed` a
// character device; 5 for anything else in the way (a directory, a FIFO, a
// socket; the reason in LastFileFailure); 3 when its directory is missing.
// Rights are not looked at: they depend on the user a save runs as.
int CheckReplaceable(const std::string& path, bool deviceAllowed);

// Where the file layer tells of something the sysop should know that stops
// nothing: a replaced file whose group could not be kept. The hook gets one
// message (the same words each time for the same cause); nullptr: none.
using FileNoticeHook = void (*)(const std::string& message);
void SetFileNoticeHook(FileNoticeHook hook);

// The path of `name` in directory `dir` ("" is the current directory; a
// "/" is put between them unless `dir` ends in one).
std::string InDirectory(const std::string& dir, const std::string& name);

// `path` (or what its links lead to) is a character device, such as
// /dev/null.
bool IsDevice(const std::string& path);

// The path a chain of symbolic links starting at `path` leads to (`path`
// itself when it is no link); the last one need not exist.
std::string FollowLinks(const std::string& path);

// Removes the temporary files that replacements of `path` (of the file its
// links lead to) left behind when they were killed half-way: ordinary files
// in that file's directory named like it followed by ".tmp" and six letters
// or digits. Call only while no replacement of `path` can be under way (with
// its lock held). Returns how many were removed.
int RemoveLeftoverTemps(const std::string& path);

// Removes from the folder `dir` what replacements by ReplaceFileUnseen
// that were killed half-way left there: ordinary files named "." and a
// name followed by ".tmp" and six letters or digits, last written more than
// `ageSeconds` ago by the system's clock (so that a replacement under way
// now is left alone, whatever lock its writer holds). Returns how many were
// removed.
int RemoveHiddenLeftovers(const std::string& dir, int ageSeconds);

// Keeps the file `path` (the file its links lead to) as it is now under the
// new name `copy`, never replacing a file of that name: a second name for the
// same file when the file system allows, otherwise a copy. Returns 0, 80
// (a file `copy` exists already), or another DOS-style number.
int KeepCopy(const std::string& path, const std::string& copy);

// The directory of the running executable, ending in "/".
std::string ExecutableDir();

// The value of an environment variable, empty when unset.
std::string EnvironmentValue(const char* name);

}  // namespace tarv
