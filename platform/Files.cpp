#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/Clock.h"
#include "platform/Internal.h"

namespace tarv {

using platform_detail::WriteAllBytes;
using namespace platform_detail::DosResult;

namespace {

constexpr int FileAlreadyThere = FileExists;  // DOS: the file exists

// The system's reason for the last failure (LastFileFailure).
std::string Failure;

// Notes `error` (an errno value) as the reason of the failure at hand.
void NoteFailure(int error) { Failure = std::strerror(error); }

// The directory part of a path, with its trailing "/" ("" for a bare name).
std::string DirectoryPart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsDirectory(const std::string& dir) {
  struct stat st {};
  return stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The umask as it is now: umask() can only be read by setting it, so it is
// set back at once, before anything else could create a file (the program
// has one thread).
mode_t ProcessUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// DOS's answer for an open that the system refused.
int OpenErrorToDos(int error, const std::string& path) {
  NoteFailure(error);
  switch (error) {
    case ENOENT:
      return IsDirectory(DirectoryPart(path)) ? FileNotFound : PathNotFound;
    case ENOTDIR:
      return PathNotFound;
    default:
      return AccessDenied;  // EACCES, EPERM, EISDIR, EROFS and the rest
  }
}

// A lock on the whole file, described for fcntl.
struct flock WholeFile(LockKind lock) {
  struct flock range {};
  range.l_type = lock == LockKind::Shared ? F_RDLCK : F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 0;  // to the end, however long the file grows
  range.l_pid = 0;
  return range;
}

// What a refused lock call means: another open file holds a conflicting
// lock (5, worth waiting for), a file system that cannot lock at all (the
// file is still usable, as DOS without SHARE loaded would let it be: 0), or
// a failure no wait cures (5 as well, with the system's reason noted; the
// caller tells the two apart by LockHeld).
bool LockHeld(int error) { return error == EAGAIN || error == EACCES; }
bool LocksUnsupported(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS;
}

// An open-file-description lock on the whole file, without waiting. These
// locks belong to the open file, not to the process: two opens in one
// process conflict like two nodes, and closing some other descriptor of the
// same file does not drop them (as the per-process F_SETLK locks would).
// Returns 0, or AccessDenied when another open file holds a conflicting lock
// (`held` true) or the system refused the lock for another reason.
int TakeLock(int fd, LockKind lock, bool& held) {
  held = false;
  if (lock == LockKind::None) return Ok;
  struct flock range = WholeFile(lock);
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &range) == 0) return Ok;
    if (errno == EINTR) continue;
    if (LocksUnsupported(errno)) return Ok;
    held = LockHeld(errno);
    Failure = held ? "locked by another process" : std::strerror(errno);
    return AccessDenied;
  }
}

// What kind of thing an open descriptor is, for the opens that take files
// only: "" for an ordinary file or a character device (written as a stream,
// such as /dev/null), else why it is refused.
const char* NotAFile(mode_t mode) {
  if (S_ISREG(mode) || S_ISCHR(mode)) return "";
  if (S_ISDIR(mode)) return "Is a directory";
  if (S_ISFIFO(mode)) return "a FIFO, not a file";
  if (S_ISSOCK(mode)) return "a socket, not a file";
  if (S_ISBLK(mode)) return "a block device, not a file";
  return "not a file";
}

// The lock waits' timer signal: it only interrupts the blocking lock call.
void OnLockTimer(int) {}

LockWaitHook WaitHook = nullptr;

// DOS wildcard match, case-insensitive: * any run of characters, ? one.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  };
  size_t p = 0, n = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool RegularFile(const std::string& path, int64_t& size) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = int64_t(st.st_size);
  return true;
}


// The mark between a replaced file's name and the six characters of its
// temporary file's name ("TARV.HOF.tmpa1B2c3").
constexpr const char* TempMark = ".tmp";

// Writes `content` to a character device as a stream: it is opened as it is
// (never created, emptied or replaced) and never becomes the program's
// terminal.
int WriteToDevice(const std::string& path, std::string_view content) {
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return OpenErrorToDos(errno, path);
  const bool ok = WriteAllBytes(fd, content);
  if (!ok) NoteFailure(errno);
  close(fd);
  return ok ? Ok : WriteError;
}

}  // namespace

int OpenFile(const std::string& path, OpenHow how, LockKind lock, FileHandle& file) {
  Failure.clear();
  file.Fd = -1;
  // A write lock needs a descriptor open for writing, a read lock one open
  // for reading: writers that lock open for both. O_NONBLOCK: a FIFO in the
  // way must be refused, not waited on until some writer or reader comes.
  int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  switch (how) {
    case OpenHow::Read:
      flags |= lock == LockKind::Exclusive ? O_RDWR : O_RDONLY;
      break;
    case OpenHow::Create:
      // No O_TRUNC: the file is emptied only once the lock is held, so a
      // refused writer never destroys what another node is reading.
      flags |= O_CREAT | (lock == LockKind::None ? O_WRONLY : O_RDWR);
      break;
    case OpenHow::Append:
      flags |= O_APPEND | (lock == LockKind::None ? O_WRONLY : O_RDWR);
      break;
    case OpenHow::ReadWrite:
      flags |= O_RDWR;
      break;
  }
  int fd;
  do {
    fd = open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return OpenErrorToDos(errno, path);

  // A directory opens for reading on Linux; DOS refuses it, and so is
  // anything else that is neither a file nor a device written as a stream.
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    NoteFailure(errno);
    close(fd);
    return AccessDenied;
  }
  if (*NotAFile(st.st_mode) != '\0') {
    Failure = NotAFile(st.st_mode);
    close(fd);
    return AccessDenied;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  bool held = false;
  int result = TakeLock(fd, lock, held);
  // A device has nothing to empty: it is written as a stream.
  if (result == Ok && how == OpenHow::Create && S_ISREG(st.st_mode)) {
    int rc;
    do {
      rc = ftruncate(fd, 0);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      NoteFailure(errno);
      result = AccessDenied;
    }
  }
  if (result != Ok) {
    close(fd);
    return result;
  }
  file.Fd = fd;
  return Ok;
}

int OpenLockFile(const std::string& path, LockKind lock, FileHandle& file) {
  Failure.clear();
  file.Fd = -1;
  int fd;
  do {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  const int openError = errno;
  if (fd < 0 && lock == LockKind::Shared && (openError == EACCES || openError == EROFS)) {
    // A lock file this user may only read still serves a reader.
    do {
      fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) return OpenErrorToDos(openError, path);
  // Only an ordinary file serves: a directory opens for reading, and a
  // device or FIFO would be no lock at all.
  struct stat st {};
  const bool known = fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    if (!known) {
      NoteFailure(errno);
    } else if (S_ISCHR(st.st_mode)) {
      Failure = "a device, not a file";
    } else {
      Failure = NotAFile(st.st_mode);
    }
    close(fd);
    return AccessDenied;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.Fd = fd;
  return Ok;
}

int WaitForLock(FileHandle& file, LockKind lock, int64_t timeoutMs) {
  Failure.clear();
  if (lock == LockKind::None) return Ok;
  if (file.Fd < 0) return AccessDenied;
  bool held = false;
  int result = TakeLock(file.Fd, lock, held);
  if (result == Ok || !held) return result;

  const int64_t deadline = NowMs() + timeoutMs;
  // The wait in seconds, with a tenth where it is not whole ("after 0.4 s");
  // a wait of less than a tenth is no wait to speak of.
  const std::string tenth =
      timeoutMs % 1000 / 100 == 0 ? "" : "." + std::to_string(timeoutMs % 1000 / 100);
  const std::string stillHeld =
      timeoutMs < 100 ? std::string("locked by another process")
                      : "still locked by another process after " +
                            std::to_string(timeoutMs / 1000) + tenth + " s";
  if (FakeClockInUse()) {
    constexpr int64_t StepMs = 100;
    const int64_t start = NowMs();
    while (NowMs() < deadline) {
      if (WaitHook != nullptr) WaitHook(NowMs() - start);
      AdvanceFakeClock(std::min(StepMs, deadline - NowMs()));
      result = TakeLock(file.Fd, lock, held);
      if (result == Ok || !held) return result;
    }
    Failure = stillHeld;
    return AccessDenied;
  }

  // The kernel queues this open file behind the holder and wakes it the
  // moment the lock is free: no polling, no retry that every waiting node
  // makes at the same instant. A periodic timer interrupts the blocking call
  // (its handler is installed without SA_RESTART) so the deadline is looked
  // at every 100 ms; a timer that fired just before the call blocked costs
  // one period, never the whole wait. Other caught signals (a hang-up) also
  // interrupt it; the wait goes on, since the caller's entry is still to be
  // saved.
  struct sigaction tick {};
  struct sigaction before {};
  tick.sa_handler = OnLockTimer;
  sigemptyset(&tick.sa_mask);
  tick.sa_flags = 0;
  sigaction(SIGALRM, &tick, &before);
  itimerval every{{0, 100000}, {0, 100000}};
  setitimer(ITIMER_REAL, &every, nullptr);
  struct flock range = WholeFile(lock);
  for (;;) {
    if (fcntl(file.Fd, F_OFD_SETLKW, &range) == 0) {
      result = Ok;
      break;
    }
    if (errno != EINTR) {
      result = LocksUnsupported(errno) ? Ok : AccessDenied;
      if (result != Ok) NoteFailure(errno);
      break;
    }
    if (NowMs() >= deadline) {
      result = AccessDenied;
      Failure = stillHeld;
      break;
    }
  }
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &before, nullptr);
  return result;
}

HeldLock::~HeldLock() { CloseFile(Handle); }

int HoldLock(const std::string& path, LockKind lock, int64_t timeoutMs, HeldLock& held) {
  CloseFile(held.Handle);
  const int opened = OpenLockFile(path, lock, held.Handle);
  if (opened != Ok) return opened;
  const int locked = WaitForLock(held.Handle, lock, timeoutMs);
  if (locked != Ok) {
    // Closing keeps the reason: it is noted by the wait, not by the close.
    CloseFile(held.Handle);
  }
  return locked;
}

void SetLockWaitHook(LockWaitHook hook) { WaitHook = hook; }

std::string LastFileFailure() { return Failure; }

std::string FailedPath(const std::string& path) {
  return Failure.empty() ? path : path + " (" + Failure + ")";
}

void CloseFile(FileHandle& file) {
  // Never retried: Linux frees the descriptor even when close reports EINTR.
  if (file.Fd >= 0) close(file.Fd);
  file.Fd = -1;
}

int ReadWholeFile(FileHandle& file, std::string& content) {
  return ReadFileUpTo(file, std::string::npos, content);
}

int64_t ReadSome(FileHandle& file, char* buffer, size_t size) {
  if (file.Fd < 0) return -1;
  for (;;) {
    const ssize_t n = read(file.Fd, buffer, size);
    if (n >= 0) return n;
    if (errno != EINTR) {
      NoteFailure(errno);
      return -1;
    }
  }
}

int ReadFileUpTo(FileHandle& file, size_t limit, std::string& content) {
  Failure.clear();
  content.clear();
  if (file.Fd < 0) return ReadError;
  char buffer[65536];
  while (content.size() < limit) {
    const int64_t n = ReadSome(file, buffer, std::min(sizeof buffer, limit - content.size()));
    if (n < 0) return ReadError;
    if (n == 0) return Ok;
    content.append(buffer, size_t(n));
  }
  return Ok;
}

int WriteToFile(FileHandle& file, std::string_view bytes) {
  Failure.clear();
  if (file.Fd < 0) return WriteError;
  if (WriteAllBytes(file.Fd, bytes)) return Ok;
  NoteFailure(errno);
  return WriteError;
}

int SyncFile(FileHandle& file) {
  Failure.clear();
  if (file.Fd < 0) return WriteError;
  if (fsync(file.Fd) == 0) return Ok;
  NoteFailure(errno);
  return WriteError;
}

int FindFirstFile(const std::string& pattern, FoundFile& found) {
  std::string normal = pattern;
  for (char& c : normal) {
    if (c == '\\') c = '/';
  }
  std::string dir = DirectoryPart(normal);
  std::string name = normal.substr(dir.size());
  if (!IsDirectory(dir)) return PathNotFound;
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) return PathNotFound;

  bool wild = name.find_first_of("*?") != std::string::npos;
  // One pass: the exact name when there is one, else the first match in
  // byte order, so the answer does not depend on the directory's order.
  bool have = false;
  bool exact = false;
  std::string best;
  int64_t bestSize = 0;
  while (dirent* entry = readdir(listing)) {
    std::string_view entryName = entry->d_name;
    if (entryName.empty() || entryName[0] == '.') continue;  // hidden, "." and ".."
    if (!WildcardMatch(name, entryName)) continue;
    bool isExact = !wild && entryName == name;
    if (exact || (have && !isExact && entryName >= best)) continue;
    int64_t size = 0;
    // stat follows a symbolic link: a link to an ordinary file is one.
    if (!RegularFile(dir + std::string(entryName), size)) continue;
    have = true;
    exact = isExact;
    best = entryName;
    bestSize = size;
  }
  closedir(listing);
  if (!have) return NoMoreFiles;
  found.Path = dir + best;
  found.Size = bestSize;
  return Ok;
}

int FileWrittenAt(const std::string& path, int64_t& seconds) {
  Failure.clear();
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return OpenErrorToDos(errno, path);
  seconds = int64_t(st.st_mtime);
  return Ok;
}

bool IsDevice(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

std::string FollowLinks(const std::string& path) {
  // Each link's target is taken relative to the link's own directory, as the
  // system takes it. A circle of links ends after 40 steps, as the system's
  // own lookup does; the open then fails with its reason.
  std::string at = path;
  for (int step = 0; step < 40; ++step) {
    struct stat st {};
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::vector<char> buffer(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = readlink(at.c_str(), buffer.data(), buffer.size());
    if (n < 0 || size_t(n) >= buffer.size()) return at;
    const std::string target(buffer.data(), size_t(n));
    at = target.front() == '/' ? target : DirectoryPart(at) + target;
  }
  return at;
}

namespace {

FileNoticeHook NoticeHook = nullptr;

std::string GroupName(gid_t gid) {
  const group* entry = getgrgid(gid);
  return entry != nullptr ? std::string(entry->gr_name) : std::to_string(gid);
}

// The file open as `fd`, about to take the place of a file whose status was
// `old`, gets what the sysop gave that one: its group (a web server or a
// mailer may read the file through it; nodes may run as different users of
// one group) and its mode. A user may give a file only a group it is a member
// of: otherwise the file keeps the group it was made with, the sysop hears of
// it, and the replacement goes on. Returns false when the mode could not be
// set (errno says why).
bool TakeOverGroupAndMode(int fd, const struct stat& old, const std::string& path) {
  struct stat made {};
  if (fstat(fd, &made) != 0) return false;
  if (made.st_gid != old.st_gid && fchown(fd, uid_t(-1), old.st_gid) != 0 &&
      NoticeHook != nullptr) {
    NoticeHook("The group " + GroupName(old.st_gid) + " of " + path +
               " could not be kept when the file was rewritten (" + std::strerror(errno) +
               "): it now has the group " + GroupName(made.st_gid) +
               ". Make the door's user a member of that group, or give the file's directory "
               "the group with the setgid bit (chmod g+s) so that new files take it.");
  }
  // After the group: a change of group may clear the mode's setgid bit.
  return fchmod(fd, old.st_mode & 07777) == 0;
}

// Replaces `path` through a temporary file beside the file it leads to;
// `hidden` puts a "." in front of the temporary file's name, so that a
// mailer sending the directory never takes it.
int ReplaceThroughTemp(const std::string& path, bool hidden, std::string_view content) {
  Failure.clear();
  // What the sysop set up stays: a link is followed and the file it leads to
  // is replaced in its own directory (the link still leads there), a device
  // is written to as a stream, and anything else that is not a file is left
  // alone and reported.
  const std::string target = FollowLinks(path);
  struct stat st {};
  const bool exists = lstat(target.c_str(), &st) == 0;
  if (exists && S_ISCHR(st.st_mode)) return WriteToDevice(target, content);
  if (exists && S_ISLNK(st.st_mode)) {
    Failure = std::strerror(ELOOP);
    return AccessDenied;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    Failure = NotAFile(st.st_mode);
    return AccessDenied;
  }

  const std::string dir = DirectoryPart(target);
  std::string temp = hidden ? dir + "." + target.substr(dir.size()) + TempMark + "XXXXXX"
                            : target + TempMark + "XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    NoteFailure(errno);
    if (errno == ENOENT || errno == ENOTDIR) return PathNotFound;
    if (errno == EACCES || errno == EPERM || errno == EROFS) return AccessDenied;
    return WriteError;
  }
  // mkstemp makes the file 0600. A file that is replaced keeps the group and
  // mode the sysop gave it; a new one gets the mode any other new file gets.
  const bool modeSet = exists ? TakeOverGroupAndMode(fd, st, target)
                              : fchmod(fd, 0666 & ~ProcessUmask()) == 0;
  bool ok = modeSet && WriteAllBytes(fd, content) && fsync(fd) == 0;
  if (!ok) NoteFailure(errno);
  if (close(fd) != 0 && ok) {
    NoteFailure(errno);
    ok = false;
  }
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    NoteFailure(errno);
    ok = false;
  }
  if (!ok) {
    unlink(temp.c_str());
    return WriteError;
  }
  // The rename itself is safe only once the directory is on disk.
  if (!platform_detail::SyncDirectory(dir.empty() ? "." : dir)) {
    NoteFailure(errno);
    return WriteError;
  }
  return Ok;
}

}  // namespace

int ReplaceFile(const std::string& path, std::string_view content) {
  return ReplaceThroughTemp(path, false, content);
}

int ReplaceFileUnseen(const std::string& path, std::string_view content) {
  return ReplaceThroughTemp(path, true, content);
}

void SetFileNoticeHook(FileNoticeHook hook) { NoticeHook = hook; }

int CheckReplaceable(const std::string& path, bool deviceAllowed) {
  Failure.clear();
  const std::string target = FollowLinks(path);
  struct stat st {};
  if (lstat(target.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode) || (deviceAllowed && S_ISCHR(st.st_mode))) return Ok;
    if (S_ISLNK(st.st_mode)) {
      Failure = std::strerror(ELOOP);
    } else {
      Failure = S_ISCHR(st.st_mode) ? "a device, not a file" : NotAFile(st.st_mode);
    }
    return AccessDenied;
  }
  const std::string dir = DirectoryPart(target);
  if (IsDirectory(dir)) return Ok;
  Failure = std::strerror(ENOENT);
  return PathNotFound;
}

std::string InDirectory(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

namespace {

int FolderErrorToDos(int error) {
  if (error == ENOENT || error == ENOTDIR) return PathNotFound;
  if (error == EACCES || error == EPERM || error == EROFS || error == ELOOP || error == EISDIR)
    return AccessDenied;
  return WriteError;
}

}  // namespace

int WriteHiddenFile(const std::string& dir, const std::string& name, std::string_view content,
                    bool groupReads) {
  Failure.clear();
  const std::string path = InDirectory(dir, "." + name);
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
              0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    NoteFailure(errno);
    return FolderErrorToDos(errno);
  }
  // What the umask leaves, and at least 0640: a BBS may start its doors with
  // umask 077, and the mailer that sends the file is another user of the
  // directory's group. Set on the open file, not through its name, which
  // others of the group may change meanwhile.
  bool ok = !groupReads || fchmod(fd, (0666 & ~ProcessUmask()) | 0640) == 0;
  ok = ok && WriteAllBytes(fd, content);
  if (!ok) NoteFailure(errno);
  if (close(fd) != 0 && ok) {
    NoteFailure(errno);
    ok = false;
  }
  if (!ok) {
    unlink(path.c_str());
    return WriteError;
  }
  return Ok;
}

int RevealHiddenFile(const std::string& dir, const std::string& name) {
  Failure.clear();
  const std::string hidden = InDirectory(dir, "." + name);
  const std::string shown = InDirectory(dir, name);
  // A file it replaces gives it its group and mode, as ReplaceFile keeps them.
  struct stat old {};
  if (lstat(shown.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    const int fd = open(hidden.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      TakeOverGroupAndMode(fd, old, shown);
      close(fd);
    }
  }
  if (rename(hidden.c_str(), shown.c_str()) == 0) return Ok;
  NoteFailure(errno);
  if (errno == ENOENT) return FileNotFound;
  return FolderErrorToDos(errno);
}

int SyncFileSystems(const std::vector<std::string>& dirs) {
  Failure.clear();
  std::vector<dev_t> synced;
  for (const std::string& dir : dirs) {
    int fd;
    do {
      fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      NoteFailure(errno);
      return PathNotFound;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (ok && std::find(synced.begin(), synced.end(), st.st_dev) == synced.end()) {
      ok = syncfs(fd) == 0;
      synced.push_back(st.st_dev);
    }
    if (!ok) NoteFailure(errno);
    close(fd);
    if (!ok) return WriteError;
  }
  return Ok;
}

namespace {

// Whether `name` is a temporary file's name that `stem` begins: the stem,
// TempMark, and the six letters and digits mkstemp put in.
bool IsTempOf(std::string_view name, std::string_view stem) {
  const std::string_view mark = TempMark;
  if (name.size() != stem.size() + mark.size() + 6 || name.substr(0, stem.size()) != stem ||
      name.substr(stem.size(), mark.size()) != mark)
    return false;
  const std::string_view tail = name.substr(name.size() - 6);
  return std::all_of(tail.begin(), tail.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the ordinary files of `dir` whose names `isLeftover` accepts and
// that were last written before `before` (0: whenever). The count removed.
template <typename Test>
int RemoveLeftovers(const std::string& dir, Test isLeftover, time_t before) {
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) return 0;
  std::vector<std::string> leftovers;
  while (dirent* entry = readdir(listing))
    if (isLeftover(std::string_view(entry->d_name))) leftovers.emplace_back(entry->d_name);
  closedir(listing);
  int removed = 0;
  for (const std::string& name : leftovers) {
    const std::string leftover = InDirectory(dir, name);
    struct stat st {};
    if (lstat(leftover.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        (before == 0 || st.st_mtime < before) && unlink(leftover.c_str()) == 0)
      ++removed;
  }
  return removed;
}

}  // namespace

int RemoveLeftoverTemps(const std::string& path) {
  const std::string target = FollowLinks(path);
  struct stat st {};
  // A device (the bulletin sent to /dev/null) is never replaced, so there
  // is nothing of it to clean up in its directory.
  if (lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return 0;
  const std::string dir = DirectoryPart(target);
  const std::string stem = target.substr(dir.size());
  return RemoveLeftovers(dir, [&](std::string_view name) { return IsTempOf(name, stem); }, 0);
}

int RemoveHiddenLeftovers(const std::string& dir, int ageSeconds) {
  // ".name" + TempMark + six letters and digits, whatever the name.
  const size_t tempTail = std::string_view(TempMark).size() + 6;
  const auto hiddenTemp = [&](std::string_view name) {
    return name.size() >= 2 + tempTail && name.front() == '.' &&
           IsTempOf(name, name.substr(0, name.size() - tempTail));
  };
  return RemoveLeftovers(dir, hiddenTemp, time(nullptr) - ageSeconds);
}

int KeepCopy(const std::string& path, const std::string& copy) {
  Failure.clear();
  const std::string source = FollowLinks(path);
  if (link(source.c_str(), copy.c_str()) == 0) return Ok;
  if (errno == EEXIST) {
    NoteFailure(errno);
    return FileAlreadyThere;
  }
  if (errno == ENOENT) return OpenErrorToDos(errno, source);
  // A file system without second names (or the copy on another one): the
  // bytes are copied into a file made anew.
  int in;
  do {
    in = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (in < 0 && errno == EINTR);
  if (in < 0) return OpenErrorToDos(errno, source);
  const platform_detail::CopyOutcome copied =
      platform_detail::CopyIntoNewFile(in, copy, 0666 & ~ProcessUmask());
  close(in);
  switch (copied.Failed) {
    case platform_detail::CopyStep::Done:
      return Ok;
    case platform_detail::CopyStep::Open:
      if (copied.Error != EEXIST) return OpenErrorToDos(copied.Error, copy);
      NoteFailure(copied.Error);
      return FileAlreadyThere;
    case platform_detail::CopyStep::Read:
    case platform_detail::CopyStep::Write:
      break;
  }
  NoteFailure(copied.Error);
  return WriteError;
}

std::string ExecutableDir() {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return "./";
    if (size_t(n) < buffer.size()) {
      std::string path(buffer.data(), size_t(n));
      std::string dir = DirectoryPart(path);
      return dir.empty() ? "./" : dir;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

namespace platform_detail {

bool SyncDirectory(const std::string& dir) {
  int fd;
  do {
    fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot
  const int error = errno;
  close(fd);
  errno = error;
  return synced;
}

CopyOutcome CopyIntoNewFile(int in, const std::string& to, unsigned mode) {
  int out;
  do {
    out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
  } while (out < 0 && errno == EINTR);
  if (out < 0) return {CopyStep::Open, errno};
  CopyOutcome outcome;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      outcome = {CopyStep::Read, errno};
      break;
    }
    if (!WriteAllBytes(out, std::string_view(buffer, size_t(n)))) {
      outcome = {CopyStep::Write, errno};
      break;
    }
  }
  if (outcome.Failed == CopyStep::Done && fsync(out) != 0) outcome = {CopyStep::Write, errno};
  if (close(out) != 0 && outcome.Failed == CopyStep::Done) outcome = {CopyStep::Write, errno};
  if (outcome.Failed != CopyStep::Done) unlink(to.c_str());
  return outcome;
}

bool WriteAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(size_t(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n == 0) errno = EIO;  // a reason for the caller to report
      return false;
    }
  }
  return true;
}

}  // namespace platform_detail

}  // namespace tarv
