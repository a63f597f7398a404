#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/Internal.h"

namespace tarv {

using platform_detail::WriteAllBytes;
using namespace platform_detail::DosResult;

namespace {

// The directory part of a path, with its trailing "/" ("" for a bare name).
std::string DirectoryPart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsDirectory(const std::string& dir) {
  struct stat st {};
  return stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The umask, read once: umask() can only be read by setting it, so it is set
// back at once, before anything else could create a file.
mode_t ProcessUmask() {
  static const mode_t mask = [] {
    mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return mask;
}

// DOS's answer for an open that the system refused.
int OpenErrorToDos(int error, const std::string& path) {
  switch (error) {
    case ENOENT:
      return IsDirectory(DirectoryPart(path)) ? FileNotFound : PathNotFound;
    case ENOTDIR:
      return PathNotFound;
    default:
      return AccessDenied;  // EACCES, EPERM, EISDIR, EROFS and the rest
  }
}

// An open-file-description lock on the whole file, without waiting. These
// locks belong to the open file, not to the process: two opens in one
// process conflict like two nodes, and closing some other descriptor of the
// same file does not drop them (as the per-process F_SETLK locks would).
// Returns 0, or AccessDenied when another open file holds a conflicting lock.
int TakeLock(int fd, LockKind lock) {
  if (lock == LockKind::None) return Ok;
  struct flock range {};
  range.l_type = lock == LockKind::Shared ? F_RDLCK : F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 0;  // to the end, however long the file grows
  range.l_pid = 0;
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &range) == 0) return Ok;
    if (errno == EINTR) continue;
    // A file system that cannot lock at all: the file is still usable, as
    // DOS without SHARE loaded would let it be.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return Ok;
    return AccessDenied;  // EAGAIN, EACCES: another node holds it
  }
}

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


}  // namespace

int OpenFile(const std::string& path, OpenHow how, LockKind lock, FileHandle& file) {
  file.Fd = -1;
  // A write lock needs a descriptor open for writing, a read lock one open
  // for reading: writers that lock open for both.
  int flags = O_CLOEXEC;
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

  // A directory opens for reading on Linux; DOS refuses it.
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return AccessDenied;
  }
  int result = TakeLock(fd, lock);
  if (result == Ok && how == OpenHow::Create) {
    int rc;
    do {
      rc = ftruncate(fd, 0);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) result = AccessDenied;
  }
  if (result != Ok) {
    close(fd);
    return result;
  }
  file.Fd = fd;
  return Ok;
}

void CloseFile(FileHandle& file) {
  // Never retried: Linux frees the descriptor even when close reports EINTR.
  if (file.Fd >= 0) close(file.Fd);
  file.Fd = -1;
}

int ReadWholeFile(FileHandle& file, std::string& content) {
  content.clear();
  if (file.Fd < 0) return ReadError;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(file.Fd, buffer, sizeof buffer);
    if (n > 0) {
      content.append(buffer, size_t(n));
    } else if (n == 0) {
      return Ok;
    } else if (errno != EINTR) {
      return ReadError;
    }
  }
}

int WriteToFile(FileHandle& file, std::string_view bytes) {
  if (file.Fd < 0) return WriteError;
  return WriteAllBytes(file.Fd, bytes) ? Ok : WriteError;
}

int SyncFile(FileHandle& file) {
  if (file.Fd < 0) return WriteError;
  return fsync(file.Fd) == 0 ? Ok : WriteError;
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

namespace {

// ReplaceFile with the temporary file's name given as a mkostemp pattern.
int ReplaceThroughTemp(const std::string& path, std::string temp, std::string_view content) {
  std::string dir = DirectoryPart(path);
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return PathNotFound;
    if (errno == EACCES || errno == EPERM || errno == EROFS) return AccessDenied;
    return WriteError;
  }
  // mkstemp makes the file 0600. A file that is replaced keeps the mode the
  // sysop gave it (nodes may run as different users of one group); a new
  // one gets the mode any other new file gets.
  struct stat old {};
  const mode_t mode =
      stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~ProcessUmask());
  bool ok = fchmod(fd, mode) == 0 && WriteAllBytes(fd, content) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return WriteError;
  }
  // The rename itself is safe only once the directory is on disk.
  int dirFd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return WriteError;
  bool synced = fsync(dirFd) == 0 || errno == EINVAL;  // some file systems cannot
  close(dirFd);
  return synced ? Ok : WriteError;
}

}  // namespace

int ReplaceFile(const std::string& path, std::string_view content) {
  return ReplaceThroughTemp(path, path + ".tmpXXXXXX", content);
}

int ReplaceFileUnseen(const std::string& path, std::string_view content) {
  const std::string dir = DirectoryPart(path);
  return ReplaceThroughTemp(path, dir + "." + path.substr(dir.size()) + ".tmpXXXXXX", content);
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

bool WriteAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(size_t(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace platform_detail

}  // namespace tarv
