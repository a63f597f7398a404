#include "platform/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/Internal.h"

namespace tarv {

using platform_detail::WriteAllBytes;
using namespace platform_detail::DosResult;

namespace {

int ErrnoToDos(int error) {
  switch (error) {
    case ENOENT:
      return FileNotFound;
    case ENOTDIR:
      return PathNotFound;
    case EEXIST:
      return FileExists;
    default:
      return AccessDenied;  // EACCES, EPERM, EISDIR, EROFS and the rest
  }
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}


// Reads up to `limit` bytes from `fd` into `content`. False on a read error.
bool ReadSome(int fd, size_t limit, std::string& content) {
  char buffer[65536];
  while (content.size() < limit) {
    const size_t want = std::min(sizeof buffer, limit - content.size());
    const ssize_t n = read(fd, buffer, want);
    if (n > 0) {
      content.append(buffer, size_t(n));
    } else if (n == 0) {
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// The directory holding `path` ("." for a bare name).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool SyncFolder(const std::string& dir) {
  const int fd = OpenRetrying(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot
  close(fd);
  return synced;
}

// A move between two file systems: the bytes copied to a new file at `to`
// (never replacing one), synced, then `from` removed.
int CopyThenRemove(const std::string& from, const std::string& to) {
  const int in = OpenRetrying(from.c_str(), O_RDONLY);
  if (in < 0) return ErrnoToDos(errno);
  struct stat st {};
  const mode_t mode = fstat(in, &st) == 0 ? (st.st_mode & 07777) : 0600;
  const int out = OpenRetrying(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
  if (out < 0) {
    const int error = errno;
    close(in);
    return ErrnoToDos(error);
  }
  int result = Ok;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      result = ReadError;
      break;
    }
    if (!WriteAllBytes(out, std::string_view(buffer, size_t(n)))) {
      result = WriteError;
      break;
    }
  }
  if (result == Ok && fsync(out) != 0) result = WriteError;
  if (close(out) != 0 && result == Ok) result = WriteError;
  close(in);
  if (result != Ok || !SyncFolder(FolderOf(to))) {
    unlink(to.c_str());
    return result != Ok ? result : WriteError;
  }
  return RemoveFile(from);
}

}  // namespace

int ListFolderFiles(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) return PathNotFound;
  const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // stat follows a symbolic link: a link to an ordinary file is one.
    if (stat((prefix + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(name);
  }
  closedir(listing);
  std::sort(names.begin(), names.end());
  return Ok;
}

bool FolderExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int ReadFileUpTo(const std::string& path, size_t limit, std::string& content) {
  content.clear();
  const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return ErrnoToDos(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return AccessDenied;  // a directory, a FIFO or a device is no file to read
  }
  const bool read = ReadSome(fd, limit + 1, content);
  close(fd);
  return read ? Ok : ReadError;
}

int MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return SyncFolder(FolderOf(to)) && SyncFolder(FolderOf(from)) ? Ok : WriteError;
  }
  switch (errno) {
    case EXDEV:
      return CopyThenRemove(from, to);
    case EINVAL:
    case ENOSYS:
      // A file system that cannot refuse to replace in a rename: a hard
      // link refuses an existing name everywhere.
      if (link(from.c_str(), to.c_str()) == 0) return RemoveFile(from);
      if (errno == EXDEV) return CopyThenRemove(from, to);
      return ErrnoToDos(errno);
    default:
      return ErrnoToDos(errno);
  }
}

int RemoveFile(const std::string& path) {
  if (unlink(path.c_str()) != 0) return ErrnoToDos(errno);
  return Ok;
}

int CreateSecretFile(const std::string& path, std::string_view content) {
  const int fd = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return errno == ENOENT ? PathNotFound : ErrnoToDos(errno);
  // The umask can only take bits away; the mode is set again all the same,
  // so that nothing but 0600 is ever there.
  bool ok = fchmod(fd, 0600) == 0 && WriteAllBytes(fd, content) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || !SyncFolder(FolderOf(path))) {
    unlink(path.c_str());
    return WriteError;
  }
  return Ok;
}

}  // namespace tarv
