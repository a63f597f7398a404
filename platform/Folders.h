// Directories as the league's mailer folders need them: the files a folder
// holds (names exactly as they are on disk, whatever bytes they contain), a
// file read up to a limit, a file moved aside without replacing another, a
// file removed, and a new file only its owner may read. Results are DOS-style
// numbers as in Files.h, and 80 (file exists).
#pragma once
#include <cstddef>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

// What an entry of a folder is, as it is: a symbolic link is a link,
// whatever it leads to (or does not).
enum class FolderEntryKind { File, Link, Directory, Other };

struct FolderEntry {
  std::string Name;
  FolderEntryKind Kind = FolderEntryKind::Other;
  int64_t AgeSeconds = 0;  // since it was last written, by the system's clock
};

// The entries of `dir` ("." and ".." left out, hidden ones given), sorted by
// their names' bytes, each with its kind and age; no link is followed. Nothing in a
// name is translated: a name holding "\" or ".." is given as it is. Returns
// 0 or 3 (not a directory that can be listed).
int ListFolder(const std::string& dir, std::vector<FolderEntry>& entries);

// `path` is a directory that exists.
bool FolderExists(const std::string& path);

// This process may make and remove files in the directory `path`.
bool FolderWritable(const std::string& path);

// What tells directories apart whatever their spellings or links: their
// device and inode.
struct FolderId {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  auto operator<=>(const FolderId&) const = default;
};
// The identity of the directory `path` (links followed); false when it is
// no directory that exists.
bool IdentifyFolder(const std::string& path, FolderId& id);

// Who may use the file `path` (links followed): its permission bits (such
// as 0600) and whether it belongs to this process's user. Returns 0, 2, 3
// or 5.
int FilePermissions(const std::string& path, unsigned& mode, bool& ownedByThisUser);

// Reads at most `limit` + 1 bytes of the file at `path`, so that a caller
// can tell a file over its limit without reading it whole. Returns 0, 2, 3,
// 5 or 100.
int ReadFileUpTo(const std::string& path, size_t limit, std::string& content);
// As ReadFileUpTo, for an ordinary file that is no link: a symbolic link is
// not followed (5), whatever it leads to.
int ReadUnlinkedFileUpTo(const std::string& path, size_t limit, std::string& content);

// Moves the file `from` to `to`, never replacing a file that is there:
// returns 80 when `to` exists. Within a file system any entry is moved by
// its name (a link stays a link, never read). Across file systems an
// ordinary file's bytes are copied, synced, and only then is `from` removed;
// anything else (a link, a directory, a FIFO) is refused with 5, unread.
// Returns 0, 2, 3, 5, 80, 100, 101.
int MoveFileNoReplace(const std::string& from, const std::string& to);

// Removes the file. Returns 0, 2, 3 or 5.
int RemoveFile(const std::string& path);

// Creates `path` with `content` readable and writable by its owner alone
// (mode 0600, whatever the umask), synced to disk; never replaces a file:
// returns 80 when one is there. Returns 0, 3, 5, 80 or 101.
int CreateSecretFile(const std::string& path, std::string_view content);
// As CreateSecretFile, with the mode any new file gets (0666 less the umask).
int CreateNewFile(const std::string& path, std::string_view content);

}  // namespace tarv
