// Record drop files: fixed binary records read whole and picked apart at
// byte offsets, through a layout (PCBoard.Sys, LastUser.Dat) or the fixed
// older record (PCBoard.Sys of option 1, Auntie.Sys).
#include <algorithm>
#include <bit>
#include <cmath>

#include "door/CommandLine.h"
#include "door/DropFiles.h"
#include "door/DropFilesInternal.h"
#include "door/FatalError.h"
#include "session/Session.h"
#include "term/FileAccess.h"
#include "term/Output.h"

namespace tarv {

namespace {

constexpr size_t MaxNameField = 39;
constexpr size_t ExtrasWidth = 36;
constexpr uint8_t ReadDenyNone = 0x40;
constexpr uint8_t OpenExisting = 0;
constexpr uint8_t ErrorFormat = 5;

// The Sys record.
constexpr size_t SysLocalOffset = 10;
constexpr size_t SysNameOffset = 14;
constexpr size_t SysNameWidth = 25;
constexpr size_t SysSecondsOffset = 76;

uint8_t ByteAt(const std::string& record, size_t offset) {
  return offset < record.size() ? static_cast<uint8_t>(record[offset]) : 0;
}

int16_t Int16At(const std::string& record, size_t offset) {
  return static_cast<int16_t>(ByteAt(record, offset) | (ByteAt(record, offset + 1) << 8));
}

// A name field: cut before its first NUL when it has one, otherwise trimmed
// of blanks at both ends. Bytes past the end of the record are not there.
std::string NameField(const std::string& record, size_t offset, size_t width) {
  if (offset >= record.size()) return {};
  std::string field = record.substr(offset, std::min(width, record.size() - offset));
  const size_t nul = field.find('\0');
  if (nul != std::string::npos)
    field.erase(nul);
  else
    TrimSpaces(field);
  return field;
}

// The file's first `needed` bytes (all of it when it is shorter), read in one
// piece right after it was found: no field lies further in, and a file of
// any size costs no more memory than that. A file that was found but cannot
// be opened or read is an I/O error of the run. It is opened by the name it
// was found under on disk; `path` names it in a failure.
std::string LoadRecord(const std::string& path, size_t needed) {
  BoundFile file{DropFiles.PathOnDisk, {}};
  int result = OpenRecordRetry(file, 1, ReadDenyNone, OpenExisting);
  std::string record;
  if (result == 0) {
    result = ReadFileUpTo(file.Handle, needed, record);
    CloseBoundFile(file);
  }
  if (result != 0) EndWithIoError(result, path);
  return record;
}

bool PortGivenByOption() {
  return ParseFlags.SeenC || ParseFlags.SeenI || ParseFlags.SeenL;
}

// The port byte of the PCBoard kind: "0", 0 or "L" for a local caller, "1"
// to "4" or 1 to 4 for a serial port; anything else says nothing.
void ApplyPortByte(uint8_t c) {
  DoorSessionState& s = DoorSession;
  if (c == 0 || c == '0' || c == 'L') {
    ParseFlags.DropFileLocal = true;
  } else if (c >= 1 && c <= 4) {
    s.LocalMode = false;
    if (c == 2 || c == 4) s.UartIrq = 3;
    s.ComPortIndex = static_cast<uint16_t>(c - 1);
  } else if (c >= '1' && c <= '4') {
    s.LocalMode = false;
    if (c == '2' || c == '4') s.UartIrq = 3;
    s.ComPortIndex = static_cast<uint16_t>(c - '1');
  }
}

}  // namespace

// The end of the last field the layout reads. A file shorter than that is
// taken as a broken drop file and refused with error 5 naming it, like a
// text drop file whose time line is no number: a caller's name or time made
// up of zeros would be a wrong session, not a safe one.
size_t RecordBytesNeeded(const RecordLayout& layout) {
  size_t needed = size_t{layout.PortOffset} + 1;
  if (layout.HasName) needed = std::max(needed, size_t{layout.NameOffset} + layout.NameWidth);
  if (layout.HasTime)
    needed = std::max(needed, size_t{layout.TimeOffset} + (layout.TimeInMinutes ? 2 : 6));
  if (layout.HasScreenLines) needed = std::max(needed, size_t{layout.ScreenLinesOffset} + 1);
  if (layout.Kind == 1) {
    needed = std::max(needed, size_t{layout.LocalOffset} + 1);
    needed = std::max(needed, ExtrasWidth);
  }
  return needed;
}

void ReadRecordDropFile(const std::string& name, const RecordLayout& layout) {
  DoorSessionState& s = DoorSession;
  std::string fileName = name;
  LocateDropFile(fileName);
  // The whole path, however deep, so that the write-back at a lost line
  // finds the file again.
  s.DropFilePath = fileName;
  std::string record = LoadRecord(fileName, RecordBytesNeeded(layout));
  if (record.size() < RecordBytesNeeded(layout)) FatalError(ErrorFormat, fileName);

  if (layout.HasName) {
    // A name given with the N option before this one stays.
    if (!ParseFlags.SeenN) {
      s.UserName = CutText(NameField(record, layout.NameOffset, std::min<size_t>(layout.NameWidth, MaxNameField)),
                           MaxNameField);
      s.UserNameKnown = true;
    }
  } else {
    s.UserNameKnown = false;
  }

  if (layout.HasTime) {
    int16_t minutes = 0;
    if (layout.TimeInMinutes) {
      minutes = Int16At(record, layout.TimeOffset);
    } else {
      uint8_t real[6];
      for (size_t i = 0; i < 6; ++i) real[i] = ByteAt(record, layout.TimeOffset + i);
      minutes = MinutesFromReal(Real48ToDouble(real) / 60);
    }
    SetTimeLimit(minutes);
  } else {
    s.TimeLimitActive = false;
  }

  if (layout.HasScreenLines) {
    uint8_t lines = ByteAt(record, layout.ScreenLinesOffset);
    if (layout.Kind == 1) lines = static_cast<uint8_t>(lines + 2);  // the record keeps lines - 2
    if (lines > 24) --lines;
    s.ScreenLines = lines;
  }

  if (!PortGivenByOption()) {
    if (layout.Kind == 1) {
      // Only the first byte of the two-byte local indicator is looked at.
      if (ByteAt(record, layout.LocalOffset) == 0) {
        ParseFlags.DropFileLocal = true;
      } else {
        s.LocalMode = false;
        const uint8_t port = ByteAt(record, layout.PortOffset);
        if (port == 1 || port == 3) s.UartIrq = 3;
        s.ComPortIndex = port;
      }
    } else {
      ApplyPortByte(ByteAt(record, layout.PortOffset));
    }
  }

  if (layout.Kind == 1) ReadBoardExtras(record);
}

void ReadBoardExtras(const std::string& record) {
  DoorSessionState& s = DoorSession;
  const std::string second = CutText(NameField(record, 0, ExtrasWidth), MaxNameField);
  s.CallerInfo = second;
  if (second.empty()) return;
  if (s.UserName.empty())
    s.UserName = second;
  else
    s.CallerInfoKnown = true;  // the status line shows it
}

void ReadSysRecord(const std::string& name) {
  DoorSessionState& s = DoorSession;
  std::string fileName = name;
  LocateDropFile(fileName);
  std::string record = LoadRecord(fileName, SysRecordBytesNeeded);
  // Same rule as for the layouts: the record must hold the seconds at 76-79.
  if (record.size() < SysRecordBytesNeeded) FatalError(ErrorFormat, fileName);

  s.UserName = CutText(NameField(record, SysNameOffset, SysNameWidth), MaxNameField);
  s.UserNameKnown = true;

  uint8_t mbf[4];
  for (size_t i = 0; i < 4; ++i) mbf[i] = ByteAt(record, SysSecondsOffset + i);
  SetTimeLimit(MinutesFromReal(MbfSingleToDouble(mbf) / 60));

  // The record has no port number: a remote caller's port comes from the C
  // or I option, and without one the session stays local.
  if (!PortGivenByOption() && ByteAt(record, SysLocalOffset) == 'L') ParseFlags.DropFileLocal = true;
}

// --- reals ---------------------------------------------------------------------

double Real48ToDouble(const uint8_t bytes[6]) {
  const int exponent = bytes[0];
  if (exponent == 0) return 0.0;
  uint64_t mantissa = 0;
  for (int i = 5; i >= 1; --i) mantissa = (mantissa << 8) | bytes[i];
  mantissa &= (uint64_t{1} << 39) - 1;  // the sign bit is not part of it
  // 1.fraction x 2^(exponent - 129), built exactly: the fraction's 39 bits
  // fit a double's 52, and 2^-128 .. 2^126 is a normal double, made from its
  // bits (the biased exponent, no fraction).
  const double fraction = static_cast<double>(mantissa) / double(uint64_t{1} << 39);
  const double power = std::bit_cast<double>(uint64_t(exponent - 129 + 1023) << 52);
  const double value = (1.0 + fraction) * power;
  return (bytes[5] & 0x80) != 0 ? -value : value;
}

void MbfSingleToReal48(const uint8_t mbf[4], uint8_t real[6]) {
  real[0] = mbf[3];
  real[1] = 0;
  real[2] = 0;
  real[3] = mbf[0];
  real[4] = mbf[1];
  real[5] = mbf[2];
}

double MbfSingleToDouble(const uint8_t bytes[4]) {
  uint8_t real[6];
  MbfSingleToReal48(bytes, real);
  return Real48ToDouble(real);
}

}  // namespace tarv
