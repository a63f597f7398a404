// Opening files that several nodes share, the existence tests, the
// missing-file screen and the small value helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "term/FileAccess.h"
#include "tests/term_input_fixture.h"

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

class FilesTest : public TermTest {
 protected:
  void SetUp() override {
    TermTest::SetUp();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Dir = fs::temp_directory_path() / (std::string("tarv_files_") + info->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override {
    fs::remove_all(Dir);
    TermTest::TearDown();
  }

  std::string PathOf(const std::string& name) const { return (Dir / name).string(); }

  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(Dir / name, std::ios::binary) << content;
  }

  std::string Read(const std::string& name) const {
    std::ifstream in(Dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path Dir;
};

TEST_F(FilesTest, FileHeldForWritingIsRefusedAfterTenAttempts) {
  Write("TARV.HOF", "scores");
  BoundFile writer{PathOf("TARV.HOF"), {}};
  ASSERT_EQ(OpenRecordRetry(writer, 100, 0x21, 0), 0);

  BoundFile reader{PathOf("TARV.HOF"), {}};
  const int64_t waitsBefore = FakeWaitCount();
  EXPECT_EQ(OpenRecordRetry(reader, 100, 0x20, 0), 5);
  EXPECT_EQ(FakeWaitCount() - waitsBefore, 9);  // a pause between each two attempts
  EXPECT_LT(reader.Handle.Fd, 0);

  CloseBoundFile(writer);
  EXPECT_EQ(OpenRecordRetry(reader, 100, 0x20, 0), 0);
  CloseBoundFile(reader);
}

TEST_F(FilesTest, SharingModes) {
  struct Row {
    uint8_t Held;
    uint8_t Wanted;
    int Result;
  };
  const Row rows[] = {
      {0x20, 0x20, 0},  // readers share
      {0x20, 0x21, 5},  // a writer waits for the readers
      {0x20, 0x11, 5},
      {0x21, 0x20, 5},
      {0x11, 0x20, 5},
      {0x21, 0x40, 0},  // deny-none readers take no lock
      {0x40, 0x21, 0},
  };
  Write("SHARED.DAT", "x");
  for (const Row& row : rows) {
    BoundFile first{PathOf("SHARED.DAT"), {}};
    BoundFile second{PathOf("SHARED.DAT"), {}};
    ASSERT_EQ(OpenRecordRetry(first, 1, row.Held, 0), 0);
    EXPECT_EQ(OpenRecordRetry(second, 1, row.Wanted, 0), row.Result)
        << std::hex << int(row.Held) << " then " << int(row.Wanted);
    CloseBoundFile(first);
    CloseBoundFile(second);
  }
}

TEST_F(FilesTest, MissingFileFailsAtOnce) {
  BoundFile file{PathOf("NONE.DAT"), {}};
  const int64_t waitsBefore = FakeWaitCount();
  EXPECT_EQ(OpenRecordRetry(file, 10, 0x20, 0), 2);
  EXPECT_EQ(OpenTextRetry(file, 0x20, 0), 2);
  EXPECT_EQ(FakeWaitCount(), waitsBefore);
  BoundFile nowhere{PathOf("nodir/NONE.DAT"), {}};
  EXPECT_EQ(OpenTextRetry(nowhere, 0x20, 0), 3);
}

TEST_F(FilesTest, RefusedCreateLeavesTheFileAlone) {
  Write("TARV.HOF", "keep me");
  BoundFile reader{PathOf("TARV.HOF"), {}};
  ASSERT_EQ(OpenRecordRetry(reader, 10, 0x20, 0), 0);
  BoundFile writer{PathOf("TARV.HOF"), {}};
  EXPECT_EQ(OpenRecordRetry(writer, 10, 0x11, 1), 5);
  CloseBoundFile(reader);
  EXPECT_EQ(Read("TARV.HOF"), "keep me");
  ASSERT_EQ(OpenRecordRetry(writer, 10, 0x11, 1), 0);
  CloseBoundFile(writer);
  EXPECT_EQ(Read("TARV.HOF"), "");
}

TEST_F(FilesTest, TextFilesReadCreateAndAppend) {
  BoundFile log{PathOf("DVK.LOG"), {}};
  ASSERT_EQ(OpenTextRetry(log, 0x21, 1), 0);
  EXPECT_EQ(WriteToFile(log.Handle, "one\r\n"), 0);
  // A reader never sees the file while a node writes it.
  BoundFile reader{PathOf("DVK.LOG"), {}};
  EXPECT_EQ(OpenTextRetry(reader, 0x20, 0), 5);
  CloseBoundFile(log);

  ASSERT_EQ(OpenTextRetry(log, 0x21, 2), 0);
  EXPECT_EQ(WriteToFile(log.Handle, "two\r\n"), 0);
  CloseBoundFile(log);

  ASSERT_EQ(OpenTextRetry(reader, 0x20, 0), 0);
  std::string content;
  EXPECT_EQ(ReadWholeFile(reader.Handle, content), 0);
  EXPECT_EQ(content, "one\r\ntwo\r\n");
  CloseBoundFile(reader);
}

TEST_F(FilesTest, NamesAreFoundWhateverTheirCase) {
  Write("DOOR.SYS", "COM1:\r\n");
  for (const std::string& name : {PathOf("Door.Sys"), PathOf("door.sys"),
                                  Dir.string() + "\\DOOR.sys"}) {
    BoundFile file{name, {}};
    ASSERT_EQ(OpenTextRetry(file, 0x20, 0), 0) << name;
    std::string content;
    EXPECT_EQ(ReadWholeFile(file.Handle, content), 0);
    EXPECT_EQ(content, "COM1:\r\n");
    CloseBoundFile(file);

    EXPECT_TRUE(FileExists(name)) << name;
    EXPECT_EQ(FoundFileSize, 7);
    EXPECT_EQ(fs::path(FoundFilePath).filename(), "DOOR.SYS");
  }
  // Rewriting a file under another case of its name rewrites that file.
  BoundFile rewrite{PathOf("door.SYS"), {}};
  ASSERT_EQ(OpenTextRetry(rewrite, 0x21, 1), 0);
  EXPECT_EQ(WriteToFile(rewrite.Handle, "new"), 0);
  CloseBoundFile(rewrite);
  EXPECT_EQ(Read("DOOR.SYS"), "new");
  EXPECT_FALSE(fs::exists(Dir / "door.SYS"));
}

TEST_F(FilesTest, ExistenceTests) {
  Write("TARVOL.INS", "instructions");
  fs::create_directories(Dir / "SUBDIR");
  struct Row {
    std::string Name;
    bool Exists;
    bool Valid;
  };
  const Row rows[] = {
      {PathOf("TARVOL.INS"), true, true},
      {PathOf("tarvol.ins"), true, true},
      {PathOf("MISSING.TXT"), false, true},          // no such file: 18
      {PathOf("NODIR/MISSING.TXT"), false, false},   // no such directory: 3
      {PathOf("SUBDIR"), false, true},               // a directory is no file
      {PathOf("*.INS"), true, false},                // wildcards: found, never valid
      {PathOf("TARVOL.?NS"), true, false},
      {PathOf("*.XYZ"), false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FileExists(row.Name), row.Exists) << row.Name;
    EXPECT_EQ(PathIsValid(row.Name), row.Valid) << row.Name;
  }
  FoundFileSize = 0;
  EXPECT_TRUE(PathIsValid(PathOf("TARVOL.INS")));
  EXPECT_EQ(FoundFileSize, 12);
}

TEST_F(FilesTest, NamesLongerThanADosPathAreFoundWhole) {
  // A door directory deeper than 79 characters still finds its documents,
  // and a name that only shares its first 79 characters is not taken for it.
  const std::string name = std::string(120, 'x');
  Write(name, "doc");
  Write(std::string(79, 'x') + "y", "other");
  EXPECT_TRUE(FileExists(PathOf(name)));
  EXPECT_EQ(FoundFileSize, 3);
  EXPECT_TRUE(PathIsValid(PathOf(name)));
  EXPECT_FALSE(FileExists(PathOf(std::string(79, 'x') + "z")));
}

TEST_F(FilesTest, MissingFileScreen) {
  FakeInput(FakeSource::Keyboard, "q", 1000);
  ReportMissingFile("TARVOL.INS");
  const std::string row1 = ScreenRowText(VideoScreen(), 1);
  const std::string row2 = ScreenRowText(VideoScreen(), 2);
  EXPECT_EQ(row1.substr(0, 36), "Unable to find the file : TARVOL.INS");
  EXPECT_EQ(row2.substr(0, 55), "Please notify SysOp.  Press almost any key to continue.");
  EXPECT_EQ(VideoScreen().Cells[0][26].Attr & 0x0F, 15);  // the name in white
  EXPECT_FALSE(KeyWaiting());                             // the key was taken
}

TEST_F(FilesTest, MissingFileScreenWaitsForAFreshKey) {
  StartRemote();
  FakeInput(FakeSource::Line, "typed ahead");
  FakeInput(FakeSource::Line, "k", 5000);
  ReportMissingFile("X");
  EXPECT_GE(NowMs(), 5000);
}

TEST(FileHelpersTest, HexDigitValue) {
  const std::pair<char, int> rows[] = {{'0', 0}, {'7', 7}, {'9', 9},  {'a', 10}, {'c', 12},
                                       {'C', 12}, {'f', 15}, {'F', 15}, {'G', 16}};
  for (auto [ch, value] : rows) EXPECT_EQ(HexDigitValue(ch), value) << ch;
}

TEST(FileHelpersTest, MinAndMax) {
  EXPECT_EQ(MinWord(3, 65535), 3);
  EXPECT_EQ(MaxWord(3, 65535), 65535);
  EXPECT_EQ(MinLong(-5, 2), -5);
  EXPECT_EQ(MinLong(2147483647, -2147483647 - 1), -2147483647 - 1);
}

}  // namespace
}  // namespace tarv::test
