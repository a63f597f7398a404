// Files: sharing locks between two opens, DOS results of opens, find-first
// with DOS names, whole-file replacement; folders: listing, limited reads,
// moves that never replace, files for their owner alone.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Folders.h"

namespace tarv {
namespace {

namespace fs = std::filesystem;

// Gives each test a new, empty folder and removes it with all it holds afterwards, so tests can
// use the same file names without meeting each other's files.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a string constant, because mkdtemp writes the final name over the X
    // characters in place.
    char name[] = "/tmp/tarv-files-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    Dir = name;
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string PathOf(const std::string& name) const { return Dir + "/" + name; }
  void Put(const std::string& name, const std::string& content) const {
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // content is in the file before the next call looks at it. An existing file is overwritten.
    std::ofstream(PathOf(name), std::ios::binary) << content;
  }
  // A missing file gives an empty string, just as an empty file does; tests that need to tell them
  // apart ask for existence or use Listing.
  std::string Get(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Includes hidden names but not what is inside subfolders. Tests compare the whole set, so a
  // temporary file left behind by a write shows up as one name too many.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  std::string Dir;
};

// --- locks: two opens in one process behave like two nodes -----------------

struct LockCase {
  // Also becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* Name;
  OpenHow FirstHow;
  LockKind First;
  OpenHow SecondHow;
  LockKind Second;
  int Expected;
};

// Makes test output show the case's name; without it the test library would print the structure as
// raw bytes.
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.Name; }

class LockTest : public FilesTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockTest, SecondOpenMeetsFirstOpensLock) {
  const LockCase& c = GetParam();
  Put("TARV.HOF", "scores");
  FileHandle first, second;
  ASSERT_EQ(OpenFile(PathOf("TARV.HOF"), c.FirstHow, c.First, first), 0);
  EXPECT_EQ(OpenFile(PathOf("TARV.HOF"), c.SecondHow, c.Second, second), c.Expected);
  // A refused open must leave the handle without a descriptor. Both handles are then closed the
  // same way, so CloseFile has to accept one that was not opened.
  EXPECT_EQ(second.Fd >= 0, c.Expected == 0);
  CloseFile(second);
  CloseFile(first);
  // Once the first node lets go, the second gets in.
  ASSERT_EQ(OpenFile(PathOf("TARV.HOF"), c.SecondHow, c.Second, second), 0);
  CloseFile(second);
}

// A refusal gives 5, the DOS number for access denied. A shared lock goes with other shared ones,
// an exclusive lock goes with no other lock, and an open with LockKind::None neither meets a lock
// nor leaves one. The way of opening does not matter to this: two opens for reading still clash
// when the second wants an exclusive lock.
INSTANTIATE_TEST_SUITE_P(
    Files, LockTest,
    ::testing::Values(
        LockCase{"ReadersShare", OpenHow::Read, LockKind::Shared, OpenHow::Read, LockKind::Shared, 0},
        LockCase{"WriterRefusedByReader", OpenHow::Read, LockKind::Shared, OpenHow::ReadWrite,
                 LockKind::Exclusive, 5},
        LockCase{"ReaderRefusedByWriter", OpenHow::ReadWrite, LockKind::Exclusive, OpenHow::Read,
                 LockKind::Shared, 5},
        LockCase{"WritersExclude", OpenHow::Append, LockKind::Exclusive, OpenHow::Append,
                 LockKind::Exclusive, 5},
        LockCase{"ExclusiveReadRefusedByReader", OpenHow::Read, LockKind::Shared, OpenHow::Read,
                 LockKind::Exclusive, 5},
        LockCase{"DenyNoneReaderIgnoresWriter", OpenHow::ReadWrite, LockKind::Exclusive,
                 OpenHow::Read, LockKind::None, 0},
        LockCase{"UnlockedOpenHoldsNothing", OpenHow::Read, LockKind::None, OpenHow::ReadWrite,
                 LockKind::Exclusive, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FilesTest, RefusedCreateLeavesTheReadersContent) {
  Put("TARV.HOF", "the scores");
  FileHandle reader, writer;
  ASSERT_EQ(OpenFile(PathOf("TARV.HOF"), OpenHow::Read, LockKind::Shared, reader), 0);
  // Opening with truncation in one step would empty the file before the lock is even tried. Create
  // must therefore cut the file only once it holds the lock, or a refused writer would destroy
  // what the reader is reading.
  EXPECT_EQ(OpenFile(PathOf("TARV.HOF"), OpenHow::Create, LockKind::Exclusive, writer), 5);
  std::string content;
  EXPECT_EQ(ReadWholeFile(reader, content), 0);
  EXPECT_EQ(content, "the scores");
  CloseFile(reader);
  EXPECT_EQ(Get("TARV.HOF"), "the scores");
}

TEST_F(FilesTest, LockSurvivesClosingAnotherDescriptorOfTheFile) {
  // A per-process lock would vanish here, when the unlocked open closes.
  Put("TARV.HOF", "x");
  FileHandle holder, other, late;
  ASSERT_EQ(OpenFile(PathOf("TARV.HOF"), OpenHow::ReadWrite, LockKind::Exclusive, holder), 0);
  ASSERT_EQ(OpenFile(PathOf("TARV.HOF"), OpenHow::Read, LockKind::None, other), 0);
  CloseFile(other);
  EXPECT_EQ(OpenFile(PathOf("TARV.HOF"), OpenHow::Read, LockKind::Shared, late), 5);
  CloseFile(holder);
}

TEST_F(FilesTest, CreateTruncatesAppendAppendsReadReadsAll) {
  // The old text is longer than the five bytes written first, so its tail would show if Create did
  // not truncate.
  Put("DVK.LOG", "old old old");
  FileHandle f;
  ASSERT_EQ(OpenFile(PathOf("DVK.LOG"), OpenHow::Create, LockKind::Exclusive, f), 0);
  EXPECT_EQ(WriteToFile(f, "one\r\n"), 0);
  EXPECT_EQ(SyncFile(f), 0);
  CloseFile(f);
  // CloseFile marks the handle as closed, which is what lets the same variable serve for the next
  // open.
  EXPECT_EQ(f.Fd, -1);
  ASSERT_EQ(OpenFile(PathOf("DVK.LOG"), OpenHow::Append, LockKind::Exclusive, f), 0);
  EXPECT_EQ(WriteToFile(f, "two\r\n"), 0);
  CloseFile(f);
  ASSERT_EQ(OpenFile(PathOf("DVK.LOG"), OpenHow::Read, LockKind::Shared, f), 0);
  std::string content;
  EXPECT_EQ(ReadWholeFile(f, content), 0);
  CloseFile(f);
  EXPECT_EQ(content, "one\r\ntwo\r\n");
  // A new file gets the usual mode.
  ASSERT_EQ(OpenFile(PathOf("NEW.TXT"), OpenHow::Create, LockKind::Exclusive, f), 0);
  CloseFile(f);
  // The umask can be read only by setting it, so it is set to 0 and put back at once. With a umask
  // of 022, for example, the expected mode is 0644.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(fs::status(PathOf("NEW.TXT")).permissions(), fs::perms(0666 & ~mask));
}

TEST_F(FilesTest, OpenResultsAreDosNumbers) {
  Put("FILE.TXT", "x");
  fs::create_directory(PathOf("SUB"));
  struct Case {
    std::string Path;
    OpenHow How;
    int Expected;
  };
  // The numbers are those of DOS: 2 for a file not found, 3 for a path not found, 5 for access
  // denied. Append gives 2 for a missing file and does not make one; a missing folder gives 3,
  // however the file is opened.
  const Case cases[] = {
      {PathOf("MISSING.TXT"), OpenHow::Read, 2},
      {PathOf("MISSING.TXT"), OpenHow::Append, 2},
      {PathOf("NODIR/FILE.TXT"), OpenHow::Read, 3},
      {PathOf("NODIR/FILE.TXT"), OpenHow::Create, 3},
      {PathOf("FILE.TXT/X"), OpenHow::Read, 3},  // a file used as a directory
      {PathOf("SUB"), OpenHow::Read, 5},         // a directory is no file
      {PathOf("SUB"), OpenHow::Create, 5},
      {PathOf("FILE.TXT"), OpenHow::Read, 0},
  };
  for (const Case& c : cases) {
    FileHandle f;
    EXPECT_EQ(OpenFile(c.Path, c.How, LockKind::Shared, f), c.Expected) << c.Path;
    EXPECT_EQ(f.Fd >= 0, c.Expected == 0) << c.Path;
    CloseFile(f);
  }
  FileHandle closed;
  std::string content;
  // A handle that was not opened gives its own numbers, 100 for a read and 101 for a write,
  // distinct from the results of an open.
  EXPECT_EQ(ReadWholeFile(closed, content), 100);
  EXPECT_EQ(WriteToFile(closed, "x"), 101);
}

// --- locks that are waited for ---------------------------------------------

// The other holder, let go from the wait's test seam once `ReleaseAtMs` of
// fake time have been waited (-1: never).
FileHandle* Holder = nullptr;
int64_t ReleaseAtMs = -1;
// The wait calls this with the fake time waited so far. Closing the other holder's handle from
// here lets one thread play both nodes, with no sleeping and no race.
void ReleaseHolder(int64_t waitedMs) {
  if (Holder != nullptr && ReleaseAtMs >= 0 && waitedMs >= ReleaseAtMs) CloseFile(*Holder);
}

class LockWaitTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    // With the fake clock a wait of 30 seconds takes no real time and its length can be checked to
    // the millisecond.
    UseFakeClock(true);
    SetLockWaitHook(ReleaseHolder);
  }
  void TearDown() override {
    SetLockWaitHook(nullptr);
    // Points at a handle local to a test, so it must not outlive that test.
    Holder = nullptr;
    ReleaseAtMs = -1;
    UseFakeClock(false);
    FilesTest::TearDown();
  }
};

TEST_F(LockWaitTest, WaitsUntilTheHolderLetsGoOrTheTimeIsUp) {
  struct Case {
    const char* What;
    LockKind Held, Wanted;
    int64_t ReleaseAt;  // -1: never
    int Expected;
    int64_t Waited;
  };
  // The lock is tried every 100 ms and the hook runs after a failed try. With a release at 2500,
  // the hook lets go at 2500, the wait pauses once more, and the next try succeeds at 2600. A
  // release at 0 likewise costs one pause, so 100. A lock that is free at once costs nothing.
  const Case cases[] = {
      {"free at once", LockKind::None, LockKind::Exclusive, -1, 0, 0},
      {"readers share", LockKind::Shared, LockKind::Shared, -1, 0, 0},
      {"writer waits for a reader", LockKind::Shared, LockKind::Exclusive, 2500, 0, 2600},
      {"reader waits for a writer", LockKind::Exclusive, LockKind::Shared, 0, 0, 100},
      {"held throughout", LockKind::Exclusive, LockKind::Exclusive, -1, 5, 30000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    FileHandle other, mine;
    ASSERT_EQ(OpenLockFile(PathOf("TARV.HOF.LCK"), LockKind::Exclusive, other), 0);
    ASSERT_EQ(WaitForLock(other, c.Held, 0), 0);
    Holder = &other;
    ReleaseAtMs = c.ReleaseAt;
    // Opening the lock file succeeds even while the other handle holds the lock; taking the lock
    // is WaitForLock's part.
    ASSERT_EQ(OpenLockFile(PathOf("TARV.HOF.LCK"), c.Wanted, mine), 0);
    const int64_t start = NowMs();
    EXPECT_EQ(WaitForLock(mine, c.Wanted, 30000), c.Expected);
    EXPECT_EQ(NowMs() - start, c.Waited);
    if (c.Expected == 5) {
      EXPECT_EQ(LastFileFailure(), "still locked by another process after 30 s");
    }
    CloseFile(mine);
    CloseFile(other);
  }
  // A wait that is not whole seconds is said with its tenth, none as none.
  const std::pair<int64_t, const char*> waits[] = {
      {1500, "still locked by another process after 1.5 s"},
      {400, "still locked by another process after 0.4 s"},
      {0, "locked by another process"}};
  for (const auto& [waitMs, said] : waits) {
    FileHandle other, mine;
    ASSERT_EQ(OpenLockFile(PathOf("TARV.HOF.LCK"), LockKind::Exclusive, other), 0);
    ASSERT_EQ(WaitForLock(other, LockKind::Exclusive, 0), 0);
    // With no holder set the hook does nothing, so the lock stays held for the whole wait.
    Holder = nullptr;
    ASSERT_EQ(OpenLockFile(PathOf("TARV.HOF.LCK"), LockKind::Exclusive, mine), 0);
    EXPECT_EQ(WaitForLock(mine, LockKind::Exclusive, waitMs), 5);
    EXPECT_EQ(LastFileFailure(), said);
    CloseFile(mine);
    CloseFile(other);
  }
}

TEST_F(LockWaitTest, TheLockFileIsMadeWhenMissingAndNeverEmptied) {
  FileHandle lock;
  ASSERT_EQ(OpenLockFile(PathOf("TARV.HOF.LCK"), LockKind::Exclusive, lock), 0);
  CloseFile(lock);
  EXPECT_EQ(Get("TARV.HOF.LCK"), "");
  Put("TARV.HOF.LCK", "kept");
  ASSERT_EQ(OpenLockFile(PathOf("TARV.HOF.LCK"), LockKind::Exclusive, lock), 0);
  CloseFile(lock);
  EXPECT_EQ(Get("TARV.HOF.LCK"), "kept");
}

TEST_F(LockWaitTest, ALockFileThatCannotServeFailsAtOnceWithTheReason) {
  // A folder stands where the lock file should be. No amount of waiting would cure that, so the
  // open itself must fail, for readers and writers alike.
  fs::create_directory(PathOf("TARV.HOF.LCK"));
  for (LockKind kind : {LockKind::Shared, LockKind::Exclusive}) {
    FileHandle lock;
    EXPECT_EQ(OpenLockFile(PathOf("TARV.HOF.LCK"), kind, lock), 5);
    EXPECT_EQ(lock.Fd, -1);
    EXPECT_EQ(LastFileFailure(), "Is a directory");
    EXPECT_EQ(FailedPath("X"), "X (Is a directory)");
  }
  FileHandle lock;
  // The number 3 tells that the folder is missing; the system's text is the same one a missing
  // file would give.
  EXPECT_EQ(OpenLockFile(PathOf("NODIR/TARV.HOF.LCK"), LockKind::Exclusive, lock), 3);
  EXPECT_EQ(LastFileFailure(), "No such file or directory");
  // A lock file this user may only read still serves a reader. (Root may
  // write any file, so this part is left out when the tests run as root.)
  if (geteuid() != 0) {
    Put("RO.LCK", "");
    fs::permissions(PathOf("RO.LCK"), fs::perms(0444));
    EXPECT_EQ(OpenLockFile(PathOf("RO.LCK"), LockKind::Shared, lock), 0);
    EXPECT_EQ(WaitForLock(lock, LockKind::Shared, 0), 0);
    CloseFile(lock);
    // An exclusive holder needs to open the lock file for writing, which mode 0444 refuses, while
    // a shared one can do with reading.
    EXPECT_EQ(OpenLockFile(PathOf("RO.LCK"), LockKind::Exclusive, lock), 5);
    EXPECT_EQ(LastFileFailure(), "Permission denied");
  }
}

// --- find-first ----------------------------------------------------------

class FindTest : public FilesTest {
 protected:
  // Folder a has one file for each kind of entry a search must find or pass over. Folder b has
  // three names that differ only in case, with sizes 1, 2 and 3, so the size alone tells which one
  // was found.
  void SetUp() override {
    FilesTest::SetUp();
    fs::create_directory(PathOf("a"));
    Put("a/DOOR.SYS", "123");
    Put("a/CHAIN.TXT", "12345");
    Put("a/.hidden.sys", "1");
    fs::create_directory(PathOf("a/SUBDIR.SYS"));
    fs::create_symlink("CHAIN.TXT", PathOf("a/link.sys"));
    fs::create_symlink("NOWHERE", PathOf("a/dangling.sys"));
    fs::create_symlink("SUBDIR.SYS", PathOf("a/dirlink.sys"));
    fs::create_directory(PathOf("b"));
    Put("b/DOOR.SYS", "1");
    Put("b/Door.Sys", "22");
    Put("b/door.sys", "333");
  }
};

TEST_F(FindTest, DosNamesAndWildcards) {
  struct Case {
    std::string Pattern;
    int Expected;
    std::string Found;  // below Dir
    int64_t Size;
  };
  // The result 18 is DOS for no file matching, and 3 for a path that is not there. Order is by
  // byte value, so capitals come before small letters: *.sys matches DOOR.SYS, SUBDIR.SYS and
  // link.sys, and DOOR.SYS comes first. In folder b, DOOR.sys equals none of the three names
  // exactly, so DOOR.SYS with its 1 byte is taken.
  const Case cases[] = {
      {"/a/Door.Sys", 0, "/a/DOOR.SYS", 3},
      {"/a/door.sys", 0, "/a/DOOR.SYS", 3},
      {"\\a\\door.sys", 0, "/a/DOOR.SYS", 3},
      {"/a/D*R.S?S", 0, "/a/DOOR.SYS", 3},
      {"/a/*.sys", 0, "/a/DOOR.SYS", 3},  // the first in order, not the directory
      {"/a/*", 0, "/a/CHAIN.TXT", 5},
      {"/a/?INK.*", 0, "/a/link.sys", 5},  // a link to a file is that file
      {"/a/*.TXT*", 0, "/a/CHAIN.TXT", 5},
      {"/a/DOOR.SYS?", 18, "", 0},  // ? wants a character
      {"/a/DOO.SYS", 18, "", 0},
      {"/a/SUBDIR.SYS", 18, "", 0},  // directories are not found
      {"/a/dirlink.sys", 18, "", 0},
      {"/a/dangling.sys", 18, "", 0},
      {"/a/.hidden.sys", 18, "", 0},  // nor hidden files
      {"/a/*.hidden*", 18, "", 0},
      {"/a/", 18, "", 0},
      {"/b/door.sys", 0, "/b/door.sys", 3},  // the exact name first
      {"/b/Door.Sys", 0, "/b/Door.Sys", 2},
      {"/b/DOOR.sys", 0, "/b/DOOR.SYS", 1},  // else the first in order
      {"/b/door.*", 0, "/b/DOOR.SYS", 1},
      {"/nodir/DOOR.SYS", 3, "", 0},
      {"/a/DOOR.SYS/x", 3, "", 0},
      {"/a/SUBDIR.SYS/x", 18, "", 0},
  };
  for (const Case& c : cases) {
    FoundFile found;
    EXPECT_EQ(FindFirstFile(Dir + c.Pattern, found), c.Expected) << c.Pattern;
    if (c.Expected == 0) {
      EXPECT_EQ(found.Path, Dir + c.Found) << c.Pattern;
      EXPECT_EQ(found.Size, c.Size) << c.Pattern;
    }
  }
}

TEST_F(FindTest, BareNameIsLookedUpInTheCurrentDirectory) {
  fs::path before = fs::current_path();
  // The current directory belongs to the whole process, so the results are collected first and the
  // old directory is put back before they are checked and before TearDown removes this one.
  fs::current_path(PathOf("a"));
  FoundFile found;
  int result = FindFirstFile("door.sys", found);
  int missing = FindFirstFile("none.sys", found);
  fs::current_path(before);
  EXPECT_EQ(result, 0);
  // The search for none.sys used the same variable after this hit, so a search that finds nothing
  // leaves the earlier result in place.
  EXPECT_EQ(found.Path, "DOOR.SYS");
  EXPECT_EQ(missing, 18);
}

// --- replacement ---------------------------------------------------------

TEST_F(FilesTest, ReplaceFileSwapsContentKeepsTheModeAndLeavesNothing) {
  Put("TARV.HOF", "old scores");
  // The sysop's mode for a file the nodes share (say, group-writable) stays.
  fs::permissions(PathOf("TARV.HOF"), fs::perms(0664));
  // A reader that opened the old file goes on seeing it whole.
  FileHandle reader;
  // Opened without a lock, so nothing but the way of replacing protects this reader. The new
  // content has to go into a new file that takes over the name; writing into the old file would
  // change it under the reader.
  ASSERT_EQ(OpenFile(PathOf("TARV.HOF"), OpenHow::Read, LockKind::None, reader), 0);

  EXPECT_EQ(ReplaceFile(PathOf("TARV.HOF"), "new scores, longer"), 0);

  std::string old;
  EXPECT_EQ(ReadWholeFile(reader, old), 0);
  CloseFile(reader);
  EXPECT_EQ(old, "old scores");
  EXPECT_EQ(Get("TARV.HOF"), "new scores, longer");
  EXPECT_EQ(fs::status(PathOf("TARV.HOF")).permissions(), fs::perms(0664));
  // The name is the only one left, so no temporary file remains beside it.
  EXPECT_EQ(Listing(), std::set<std::string>{"TARV.HOF"});

  // A file that did not exist is made with the usual mode; an empty content
  // is a file too.
  EXPECT_EQ(ReplaceFile(PathOf("TARVHOF.TXT"), ""), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(fs::status(PathOf("TARVHOF.TXT")).permissions(), fs::perms(0666 & ~mask));
  EXPECT_EQ(Listing(), (std::set<std::string>{"TARV.HOF", "TARVHOF.TXT"}));
  EXPECT_EQ(fs::file_size(PathOf("TARVHOF.TXT")), 0u);
}

TEST_F(FilesTest, AReplacedFileKeepsTheGroupTheSysopGaveIt) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file another group takes root";
  // A web server or a mailer reads these through their group.
  const gid_t webServer = 4242;
  Put("TARVHOF.JSON", "{}");
  // The hidden counterpart of the packet below, waiting to be revealed. Only the visible files get
  // the group and the mode, so RevealHiddenFile has to carry both over from the file it replaces.
  Put(".0C00009L.TLP", "new packet");
  Put("0C00009L.TLP", "old packet");
  for (const char* name : {"TARVHOF.JSON", "0C00009L.TLP"}) {
    ASSERT_EQ(chown(PathOf(name).c_str(), uid_t(-1), webServer), 0);
    ASSERT_EQ(chmod(PathOf(name).c_str(), 0640), 0);
  }
  // Static, so that the lambda can reach it without a capture.
  static std::vector<std::string> notices;
  SetFileNoticeHook([](const std::string& message) { notices.push_back(message); });
  EXPECT_EQ(ReplaceFile(PathOf("TARVHOF.JSON"), "{\"thisMonth\": []}"), 0);
  EXPECT_EQ(RevealHiddenFile(Dir, "0C00009L.TLP"), 0);
  SetFileNoticeHook(nullptr);
  for (const char* name : {"TARVHOF.JSON", "0C00009L.TLP"}) {
    struct stat st {};
    ASSERT_EQ(stat(PathOf(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, webServer) << name;
    // The mask strips the file type from st_mode and leaves the permission bits with the set-id
    // and sticky ones.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
  }
  EXPECT_EQ(Get("0C00009L.TLP"), "new packet");
  EXPECT_TRUE(notices.empty());
}

TEST_F(FilesTest, ReplaceFollowsLinksAndReplacesTheFileTheyLeadTo) {
  fs::create_directory(PathOf("bbs"));
  Put("bbs/HOF.TXT", "old");
  fs::permissions(PathOf("bbs/HOF.TXT"), fs::perms(0640));
  fs::create_symlink("bbs/HOF.TXT", PathOf("TARVHOF.TXT"));      // relative to its directory
  fs::create_symlink(PathOf("TARVHOF.TXT"), PathOf("SECOND.TXT"));  // a chain, absolute
  fs::create_symlink("bbs/NEW.TXT", PathOf("DANGLING.TXT"));      // leads nowhere yet
  struct Case {
    const char* Link;
    const char* Target;
  };
  const Case cases[] = {{"TARVHOF.TXT", "bbs/HOF.TXT"},
                        {"SECOND.TXT", "bbs/HOF.TXT"},
                        {"DANGLING.TXT", "bbs/NEW.TXT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Link);
    // Remembered before the replacement to prove that the link still holds the same text
    // afterwards. Moving a new file onto the link's own name would turn it into a plain file and
    // leave the real target old.
    const fs::path linkTarget = fs::read_symlink(PathOf(c.Link));
    ASSERT_EQ(ReplaceFile(PathOf(c.Link), std::string("new via ") + c.Link), 0);
    EXPECT_TRUE(fs::is_symlink(PathOf(c.Link)));
    EXPECT_EQ(fs::read_symlink(PathOf(c.Link)), linkTarget);
    EXPECT_EQ(Get(c.Target), std::string("new via ") + c.Link);
  }
  EXPECT_EQ(fs::status(PathOf("bbs/HOF.TXT")).permissions(), fs::perms(0640));
  EXPECT_EQ(Listing(), (std::set<std::string>{"bbs", "TARVHOF.TXT", "SECOND.TXT", "DANGLING.TXT"}));
  std::set<std::string> inBbs;
  for (const auto& entry : fs::directory_iterator(PathOf("bbs")))
    inBbs.insert(entry.path().filename().string());
  EXPECT_EQ(inBbs, (std::set<std::string>{"HOF.TXT", "NEW.TXT"}));
  // SECOND.TXT leads to TARVHOF.TXT and that to bbs/HOF.TXT, the last step being relative to the
  // folder the link is in. A path that is no link comes back unchanged.
  EXPECT_EQ(FollowLinks(PathOf("SECOND.TXT")), PathOf("bbs/HOF.TXT"));
  EXPECT_EQ(FollowLinks(PathOf("bbs/HOF.TXT")), PathOf("bbs/HOF.TXT"));
}

TEST_F(FilesTest, ReplaceWritesADeviceAsAStream) {
  // A device node of our own with /dev/null's numbers when we may make one
  // (as root, where a replaced /dev/null would break the system); otherwise
  // /dev/null itself, which this user could not replace anyway.
  std::string device = "/dev/null";
  if (geteuid() == 0) {
    device = PathOf("null");
    ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  struct stat before {};
  ASSERT_EQ(stat(device.c_str(), &before), 0);
  EXPECT_EQ(ReplaceFile(device, "bulletin"), 0);
  struct stat after {};
  ASSERT_EQ(stat(device.c_str(), &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  // The same inode and device numbers show that the node was written to and not swapped for a
  // plain file.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  if (geteuid() == 0) {
    // Nor was a temporary file left beside the device.
    EXPECT_EQ(Listing(), std::set<std::string>{"null"});
  }
}

TEST_F(FilesTest, ReplaceRefusesWhatIsNoFileAndLeavesItAlone) {
  fs::create_directory(PathOf("DIR.TXT"));
  ASSERT_EQ(mkfifo(PathOf("FIFO.TXT").c_str(), 0666), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = PathOf("SOCK.TXT");
  // Strictly less, so that a zero byte stays after the path; the structure was zeroed when it was
  // declared.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("DIR.TXT", PathOf("LINK.TXT"));
  struct Case {
    const char* Name;
    const char* Reason;
    fs::file_type Type;
  };
  const Case cases[] = {
      {"DIR.TXT", "Is a directory", fs::file_type::directory},
      {"LINK.TXT", "Is a directory", fs::file_type::directory},
      {"FIFO.TXT", "a FIFO, not a file", fs::file_type::fifo},
      {"SOCK.TXT", "a socket, not a file", fs::file_type::socket},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ReplaceFile(PathOf(c.Name), "scores"), 5);
    EXPECT_EQ(LastFileFailure(), c.Reason);
    EXPECT_EQ(fs::status(PathOf(c.Name)).type(), c.Type);
    // Nor is it opened: a FIFO would hold the program until someone came.
    FileHandle f;
    EXPECT_EQ(OpenFile(PathOf(c.Name), OpenHow::Append, LockKind::Exclusive, f), 5);
    // For a socket the system's own open fails with this text, so the reason differs from the one
    // ReplaceFile gives. For the others both calls report the same reason.
    EXPECT_EQ(LastFileFailure(), std::string(c.Name) == "SOCK.TXT"
                                     ? "No such device or address"
                                     : c.Reason);
  }
  close(sock);
  // Closing a socket does not remove its name, so all four entries must still be there, with no
  // temporary file added.
  EXPECT_EQ(Listing(), (std::set<std::string>{"DIR.TXT", "FIFO.TXT", "SOCK.TXT", "LINK.TXT"}));
  EXPECT_EQ(ReplaceFile(PathOf("NODIR/TARV.HOF"), "scores"), 3);
  EXPECT_EQ(LastFileFailure(), "No such file or directory");
}

TEST_F(FilesTest, UnseenReplaceLeavesOnlyTheFileItself) {
  Put("0C00009L.TLP", "old");
  EXPECT_EQ(ReplaceFileUnseen(PathOf("0C00009L.TLP"), "packet"), 0);
  EXPECT_EQ(Get("0C00009L.TLP"), "packet");
  EXPECT_EQ(Listing(), std::set<std::string>{"0C00009L.TLP"});
  fs::create_directory(PathOf("BOX"));
  // The failed attempt must also clear away whatever it wrote, as the listing below has only the
  // two names.
  EXPECT_EQ(ReplaceFileUnseen(PathOf("BOX"), "packet"), 5);  // a directory in the way stays
  EXPECT_EQ(Listing(), (std::set<std::string>{"0C00009L.TLP", "BOX"}));
}

TEST_F(FilesTest, HiddenWritesShowNothingUntilRevealedAndRewriteALeftover) {
  // Longer than the packet that is written over it, so a rewrite without truncation would leave
  // the old tail behind it.
  Put(".0C00009L.TLP", "half of an old wri");  // left by a write that was stopped
  Put("03000001.TLP", "old");
  EXPECT_EQ(WriteHiddenFile(Dir, "0C00009L.TLP", "packet"), 0);
  // The folder may be given with or without its closing slash; the hidden name is the file's name
  // with a dot in front.
  EXPECT_EQ(WriteHiddenFile(Dir + "/", "03000001.TLP", "new"), 0);
  EXPECT_EQ(Listing(), (std::set<std::string>{".0C00009L.TLP", ".03000001.TLP", "03000001.TLP"}));
  EXPECT_EQ(Get("03000001.TLP"), "old");
  // Comes between writing and revealing, so that the bytes are on disk before a reader can see the
  // name. The same folder may be given twice.
  EXPECT_EQ(SyncFileSystems({Dir, Dir, "/"}), 0);
  EXPECT_EQ(RevealHiddenFile(Dir, "0C00009L.TLP"), 0);
  EXPECT_EQ(RevealHiddenFile(Dir, "03000001.TLP"), 0);
  EXPECT_EQ(Listing(), (std::set<std::string>{"0C00009L.TLP", "03000001.TLP"}));
  EXPECT_EQ(Get("0C00009L.TLP"), "packet");
  EXPECT_EQ(Get("03000001.TLP"), "new");

  // What cannot be done says why, and leaves what is there.
  EXPECT_EQ(RevealHiddenFile(Dir, "0C00009L.TLP"), 2);
  // A link stands under the hidden name. Writing through it would overwrite the finished packet it
  // leads to, so the write has to be refused.
  fs::create_symlink(PathOf("0C00009L.TLP"), PathOf(".LINK.TLP"));
  EXPECT_EQ(WriteHiddenFile(Dir, "LINK.TLP", "packet"), 5);
  EXPECT_EQ(Get("0C00009L.TLP"), "packet");
  EXPECT_EQ(WriteHiddenFile(PathOf("NODIR"), "0C00009L.TLP", "packet"), 3);
  EXPECT_EQ(LastFileFailure(), "No such file or directory");
  // One folder that cannot be reached makes the whole call fail, even though the other is good.
  EXPECT_EQ(SyncFileSystems({Dir, PathOf("NODIR")}), 3);
}

// --- folders ---------------------------------------------------------------

TEST_F(FilesTest, FolderListingGivesEveryEntryWithItsKindAndItsNameAsItIs) {
  Put("b.tlp", "");
  Put(".hidden", "");
  Put("..\\..\\TARV.HOF", "");  // one name, with backslashes in it
  Put("A.TLP", "");
  fs::create_directory(PathOf("SUB"));
  fs::create_symlink(PathOf("A.TLP"), PathOf("link.tlp"));
  fs::create_symlink(PathOf("SUB"), PathOf("dirlink"));
  ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0600), 0);
  fs::create_symlink(PathOf("NONE"), PathOf("dangling.tlp"));
  std::vector<FolderEntry> entries;
  EXPECT_EQ(ListFolder(Dir, entries), 0);
  std::vector<std::string> listed;
  // The kind serves as an index into the four letters: 0 is a file, 1 a link, 2 a folder and 3
  // anything else, such as a FIFO. A change to the order of the enumeration must be matched here.
  for (const FolderEntry& entry : entries)
    listed.push_back(entry.Name + " " + "FLDO"[int(entry.Kind)]);
  // Links are links, whatever they lead to.
  EXPECT_EQ(listed, (std::vector<std::string>{"..\\..\\TARV.HOF F", ".hidden F", "A.TLP F", "SUB D",
                                              "b.tlp F", "dangling.tlp L", "dirlink L", "fifo O",
                                              "link.tlp L"}));
  // Each with its age since it was last written.
  fs::last_write_time(PathOf("A.TLP"), fs::file_time_type::clock::now() - std::chrono::hours(25));
  EXPECT_EQ(ListFolder(Dir, entries), 0);
  for (const FolderEntry& entry : entries) {
    if (entry.Name == "A.TLP") {
      // 25 hours are 90000 seconds; the 60 allow for the time the test itself takes.
      EXPECT_NEAR(double(entry.AgeSeconds), 25 * 3600, 60);
    } else {
      EXPECT_LT(entry.AgeSeconds, 60) << entry.Name;
    }
  }
  EXPECT_EQ(ListFolder(PathOf("NODIR"), entries), 3);
  // The vector still held the previous listing, so a failed call has to empty it; a caller cannot
  // then take old entries for new ones.
  EXPECT_TRUE(entries.empty());
  EXPECT_TRUE(FolderExists(Dir));
  EXPECT_FALSE(FolderExists(PathOf("A.TLP")));
  EXPECT_FALSE(FolderExists(PathOf("NODIR")));
  EXPECT_FALSE(FolderExists(""));
}

TEST_F(FilesTest, ReadUpToStopsOneByteOverTheLimit) {
  Put("BIG", std::string(100, 'x'));
  std::string content;
  EXPECT_EQ(ReadFileUpTo(PathOf("BIG"), 10, content), 0);
  // The extra byte is how a caller learns that the file is too long: with a limit of 10, a result
  // of 11 bytes means over the limit. With a limit of 100, this file's 100 bytes are exactly
  // within it.
  EXPECT_EQ(content, std::string(11, 'x'));
  EXPECT_EQ(ReadFileUpTo(PathOf("BIG"), 100, content), 0);
  EXPECT_EQ(content.size(), 100u);
  EXPECT_EQ(ReadFileUpTo(PathOf("NONE"), 10, content), 2);
  fs::create_directory(PathOf("SUB"));
  EXPECT_EQ(ReadFileUpTo(PathOf("SUB"), 10, content), 5);
  ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0600), 0);
  EXPECT_EQ(ReadFileUpTo(PathOf("fifo"), 10, content), 5);  // never waits for a writer
  // A link is followed by the one, never by the other.
  fs::create_symlink(PathOf("BIG"), PathOf("LINK"));
  EXPECT_EQ(ReadFileUpTo(PathOf("LINK"), 100, content), 0);
  EXPECT_EQ(content.size(), 100u);
  EXPECT_EQ(ReadUnlinkedFileUpTo(PathOf("LINK"), 100, content), 5);
  // The successful read before this had filled the string, so a refusal clears it.
  EXPECT_TRUE(content.empty());
  EXPECT_EQ(ReadUnlinkedFileUpTo(PathOf("BIG"), 100, content), 0);
  EXPECT_EQ(ReadUnlinkedFileUpTo(PathOf("fifo"), 100, content), 5);
}

TEST_F(FilesTest, MoveNeverReplacesAFileThatIsThere) {
  fs::create_directory(PathOf("Q"));
  Put("A.TLP", "first");
  Put("Q/A.TLP", "earlier");
  // The number 80 is DOS for a file that already exists. Both files must be as they were, since a
  // move that had replaced the target would have lost the earlier packet.
  EXPECT_EQ(MoveFileNoReplace(PathOf("A.TLP"), PathOf("Q/A.TLP")), 80);
  EXPECT_EQ(Get("A.TLP"), "first");
  EXPECT_EQ(Get("Q/A.TLP"), "earlier");
  EXPECT_EQ(MoveFileNoReplace(PathOf("A.TLP"), PathOf("Q/A.TLP-1")), 0);
  EXPECT_EQ(Get("Q/A.TLP-1"), "first");
  EXPECT_FALSE(fs::exists(PathOf("A.TLP")));
  EXPECT_EQ(MoveFileNoReplace(PathOf("A.TLP"), PathOf("Q/B")), 2);
  Put("C", "c");
  // A missing target folder gives 2 here, where opening a file in a missing folder gives 3. The
  // source must stay where it was.
  EXPECT_EQ(MoveFileNoReplace(PathOf("C"), PathOf("NODIR/C")), 2);
  EXPECT_EQ(Get("C"), "c");
}

TEST_F(FilesTest, MoveAndKeepCopyToAnotherFileSystemCopyTheBytes) {
  struct stat here {}, there {};
  // A rename works only within one file system, so the copying path can be tested only where
  // /dev/shm is a different one.
  if (stat(Dir.c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  char name[] = "/dev/shm/tarv-move-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string other = name;
  Put("A.TLP", "packet bytes");
  fs::permissions(PathOf("A.TLP"), fs::perms(0640));
  // Here the move has to copy the bytes and the mode and then remove the source, which must look
  // to the caller just like a rename.
  EXPECT_EQ(MoveFileNoReplace(PathOf("A.TLP"), other + "/A.TLP"), 0);
  EXPECT_FALSE(fs::exists(PathOf("A.TLP")));
  std::ifstream in(other + "/A.TLP", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "packet bytes");
  EXPECT_EQ(fs::status(other + "/A.TLP").permissions(), fs::perms(0640));
  Put("B.TLP", "second");
  std::ofstream(other + "/B.TLP") << "there";
  EXPECT_EQ(MoveFileNoReplace(PathOf("B.TLP"), other + "/B.TLP"), 80);
  // The source may be removed only after the copy has succeeded, so a refused move still has it.
  EXPECT_EQ(Get("B.TLP"), "second");

  // A kept copy is a second name on the same file system, the bytes copied
  // on another one; neither ever replaces a file.
  Put("C.HOF", "record");
  EXPECT_EQ(KeepCopy(PathOf("C.HOF"), PathOf("C.BAD")), 0);
  // Two links on one file show that the copy on the same file system is a second name and not a
  // second set of bytes. The copy to the other file system leaves the count at 2.
  EXPECT_EQ(fs::hard_link_count(PathOf("C.HOF")), 2u);
  EXPECT_EQ(KeepCopy(PathOf("C.HOF"), other + "/C.BAD"), 0);
  EXPECT_EQ(fs::hard_link_count(PathOf("C.HOF")), 2u);
  std::ifstream kept(other + "/C.BAD", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "record");
  EXPECT_EQ(KeepCopy(PathOf("C.HOF"), other + "/C.BAD"), 80);
  EXPECT_EQ(Get("C.HOF"), "record");
  // This folder lies outside the test's own, so TearDown would not remove it.
  fs::remove_all(other);
}

TEST_F(FilesTest, NewFileIsMadeWithTheUmasksModeAndNeverReplacesOne) {
  // The umask holds for the whole process and is put back right after the call. With 027, the
  // usual 0666 becomes 0640.
  const mode_t mask = umask(027);
  EXPECT_EQ(CreateNewFile(PathOf("03000002.TLP"), "packet"), 0);
  umask(mask);
  EXPECT_EQ(fs::status(PathOf("03000002.TLP")).permissions(), fs::perms(0640));
  EXPECT_EQ(Get("03000002.TLP"), "packet");
  EXPECT_EQ(CreateNewFile(PathOf("03000002.TLP"), "another"), 80);
  fs::create_symlink(PathOf("NOWHERE"), PathOf("LINK.TLP"));
  EXPECT_EQ(CreateNewFile(PathOf("LINK.TLP"), "packet"), 80);  // nor makes a file through a link
  EXPECT_FALSE(fs::exists(PathOf("NOWHERE")));
  EXPECT_EQ(Get("03000002.TLP"), "packet");
  EXPECT_EQ(CreateNewFile(PathOf("NODIR/03000002.TLP"), "packet"), 3);
}

TEST_F(FilesTest, SecretFileIsTheOwnersAloneWhateverTheUmask) {
  // A umask of 0 takes no permissions away, so the 0600 checked below can come only from the mode
  // the file is created with.
  const mode_t mask = umask(0);
  EXPECT_EQ(CreateSecretFile(PathOf("TARVLEAG.KEY"), "secret"), 0);
  umask(mask);
  EXPECT_EQ(fs::status(PathOf("TARVLEAG.KEY")).permissions(), fs::perms(0600));
  EXPECT_EQ(Get("TARVLEAG.KEY"), "secret");
  EXPECT_EQ(CreateSecretFile(PathOf("TARVLEAG.KEY"), "another"), 80);
  EXPECT_EQ(Get("TARVLEAG.KEY"), "secret");
  EXPECT_EQ(CreateSecretFile(PathOf("NODIR/TARVLEAG.KEY"), "secret"), 3);
  EXPECT_EQ(RemoveFile(PathOf("TARVLEAG.KEY")), 0);
  // A second removal reports 2, file not found, and is not counted as a success.
  EXPECT_EQ(RemoveFile(PathOf("TARVLEAG.KEY")), 2);
}

TEST_F(FilesTest, HiddenWritesForAMailerAreReadByTheGroupWhateverTheUmask) {
  // Under the umask a BBS may start its doors with: a file for the mailer
  // (another user of the box's group) may be read by the group, and by
  // nobody else; any other file keeps what the umask gives.
  Put(".0C00009L.TLP", "a leftover of another mode");
  fs::permissions(PathOf(".0C00009L.TLP"), fs::perms(0600));
  // Under 077 a plain create gives 0666 without the group's and others' bits, which is 0600, so
  // the mailer's group could not read the packet.
  const mode_t mask = umask(077);
  EXPECT_EQ(WriteHiddenFile(Dir, "0C00009L.TLP", "packet", true), 0);
  EXPECT_EQ(WriteHiddenFile(Dir, "01000001.TLB", "bundle", true), 0);
  EXPECT_EQ(WriteHiddenFile(Dir, "OTHER.TXT", "text"), 0);
  umask(mask);
  for (const char* name : {".0C00009L.TLP", ".01000001.TLB"}) {
    const fs::perms perms = fs::status(PathOf(name)).permissions();
    EXPECT_EQ(perms & fs::perms(0640), fs::perms(0640)) << name;
    // The bits 0137 are all those outside 0640: the owner's execute, the group's write and
    // execute, and everything for others. With the check above, the mode must be exactly 0640,
    // also for the leftover that began as 0600.
    EXPECT_EQ(perms & fs::perms(0137), fs::perms::none) << name;
  }
  EXPECT_EQ(fs::status(PathOf(".OTHER.TXT")).permissions(), fs::perms(0600));
}

TEST(PlatformFiles, ExecutableDirAndEnvironment) {
  std::string dir = ExecutableDir();
  ASSERT_FALSE(dir.empty());
  // The closing slash lets a caller append a file name directly, as the check for the test
  // program's own file does.
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(dir.front(), '/');
  EXPECT_TRUE(fs::exists(dir + "platform_tests"));

  setenv("TARV_TEST_VALUE", "C:\\LOGS", 1);
  EXPECT_EQ(EnvironmentValue("TARV_TEST_VALUE"), "C:\\LOGS");
  unsetenv("TARV_TEST_VALUE");
  // A variable that is not set gives an empty string, so callers cannot tell it from one that is
  // set but empty.
  EXPECT_EQ(EnvironmentValue("TARV_TEST_VALUE"), "");
}

}  // namespace
}  // namespace tarv
