#include "platform/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/Files.h"
#include "platform/Internal.h"

namespace tarv {

using platform_detail::CopyIntoNewFile;
using platform_detail::CopyOutcome;
using platform_detail::CopyStep;
using platform_detail::SyncDirectory;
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

// The directory holding `path` ("." for a bare name).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A move between two file systems: the bytes copied to a new file at `to`
// (never replacing one), synced, then `from` removed.
int CopyThenRemove(const std::string& from, const std::string& to) {
  // Only an ordinary file's bytes are copied: a link is not followed, a FIFO
  // never waited on.
  const int in = OpenRetrying(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (in < 0) return errno == ELOOP ? AccessDenied : ErrnoToDos(errno);
  struct stat st {};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return AccessDenied;
  }
  const mode_t mode = st.st_mode & 07777;
  const CopyOutcome copied = CopyIntoNewFile(in, to, mode);
  close(in);
  switch (copied.Failed) {
    case CopyStep::Open:
      return ErrnoToDos(copied.Error);
    case CopyStep::Read:
      return ReadError;
    case CopyStep::Write:
      return WriteError;
    case CopyStep::Done:
      break;
  }
  if (!SyncDirectory(FolderOf(to))) {
    unlink(to.c_str());
    return WriteError;
  }
  return RemoveFile(from);
}

}  // namespace

int ListFolder(const std::string& dir, std::vector<FolderEntry>& entries) {
  entries.clear();
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) return PathNotFound;
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    FolderEntryKind kind = FolderEntryKind::Other;
    int64_t age = 0;
    if (lstat(InDirectory(dir, name).c_str(), &st) == 0) {
      if (S_ISREG(st.st_mode)) kind = FolderEntryKind::File;
      else if (S_ISLNK(st.st_mode)) kind = FolderEntryKind::Link;
      else if (S_ISDIR(st.st_mode)) kind = FolderEntryKind::Directory;
      age = int64_t(now) - int64_t(st.st_mtime);
    }
    entries.push_back({name, kind, age});
  }
  closedir(listing);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.Name < b.Name; });
  return Ok;
}

bool FolderExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FolderWritable(const std::string& path) {
  return faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool IdentifyFolder(const std::string& path, FolderId& id) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  id = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
  return true;
}

int FilePermissions(const std::string& path, unsigned& mode, bool& ownedByThisUser) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return ErrnoToDos(errno);
  mode = unsigned(st.st_mode & 07777);
  ownedByThisUser = st.st_uid == geteuid();
  return Ok;
}

namespace {

int ReadUpTo(const std::string& path, int flags, size_t limit, std::string& content) {
  content.clear();
  const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | flags);
  if (fd < 0) return errno == ELOOP ? AccessDenied : ErrnoToDos(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return AccessDenied;  // a directory, a FIFO or a device is no file to read
  }
  FileHandle file{fd};
  const int read = ReadFileUpTo(file, limit + 1, content);
  CloseFile(file);
  return read;
}

}  // namespace

int ReadFileUpTo(const std::string& path, size_t limit, std::string& content) {
  return ReadUpTo(path, 0, limit, content);
}

int ReadUnlinkedFileUpTo(const std::string& path, size_t limit, std::string& content) {
  return ReadUpTo(path, O_NOFOLLOW, limit, content);
}

int MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return SyncDirectory(FolderOf(to)) && SyncDirectory(FolderOf(from)) ? Ok : WriteError;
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

namespace {

// A new file at `path` (never one that is there) with `content`, synced;
// with `secret` its owner's alone.
int CreateNew(const std::string& path, std::string_view content, bool secret) {
  const int fd = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                              secret ? 0600 : 0666);
  if (fd < 0) return errno == ENOENT ? PathNotFound : ErrnoToDos(errno);
  // The umask can only take bits away; the mode is set again all the same,
  // so that nothing but 0600 is ever there.
  bool ok = (!secret || fchmod(fd, 0600) == 0) && WriteAllBytes(fd, content) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || !SyncDirectory(FolderOf(path))) {
    unlink(path.c_str());
    return WriteError;
  }
  return Ok;
}

}  // namespace

int CreateSecretFile(const std::string& path, std::string_view content) {
  return CreateNew(path, content, true);
}

int CreateNewFile(const std::string& path, std::string_view content) {
  return CreateNew(path, content, false);
}

}  // namespace tarv
