#include "door/DoorSetup.h"

#include "door/CommandLine.h"
#include "door/FatalError.h"
#include "session/Session.h"
#include "platform/Exit.h"
#include "platform/Files.h"
#include "term/FileAccess.h"

namespace tarv {

namespace {

constexpr uint8_t ReadDenyNone = 0x40;
constexpr uint8_t OpenExisting = 0;
constexpr size_t KeptBytes = 9;  // the BBS's own flags at the head of the record
constexpr char Blank = ' ';

}  // namespace

void DoorSetupInit() {
  // The name table's own start-up step comes first: every fatal error of the
  // parse below writes to the log where DVKLOG puts it.
  ResolveErrorLogPath();
  // What the file layer tells the sysop (a rewritten file whose group could
  // not be kept) goes to the log, once.
  SetFileNoticeHook(
      [](const std::string& message) { LogNoticeOnce("A file's group not kept", message); });

  // The write-back joins the exit chain before any option is parsed, so it
  // runs at every end: after the line's own exit routine (chained when the
  // port opens) has given the line back, and also after a fatal error of the
  // parse, when no line was lost and it does nothing.
  ChainExitRoutine(HangupWriteBack);

  ParseCommandLine();
}

void HangupWriteBack() {
  const DoorSessionState& s = DoorSession;
  if (s.LocalMode || !s.LineDropped || !s.PcbSysWriteBack) return;

  // The name as the BBS wrote it on disk ("PCBOARD.SYS" for PCBoard.Sys): a
  // new file renamed to any other spelling would stand beside the old one.
  const std::string path = FileExists(s.DropFilePath) ? FoundFilePath : s.DropFilePath;

  BoundFile file{path, {}};
  std::string content;
  int result = OpenRecordRetry(file, 1, ReadDenyNone, OpenExisting);
  if (result == 0) {
    result = ReadWholeFile(file.Handle, content);
    CloseBoundFile(file);
  }
  if (result != 0) EndWithIoError(result, FailedPath(path));

  for (size_t at = KeptBytes; at < content.size(); ++at) content[at] = Blank;

  // Not cut and written again in place: a BBS looking at the file in between
  // (or a failing disk) would find it short. A new file takes its place in
  // one rename (in the directory of the file a link leads to, the link kept).
  result = ReplaceFile(path, content);
  if (result != 0) EndWithIoError(result, FailedPath(path));
}

}  // namespace tarv
