// The BBS drop files: what the BBS that started the program says about the
// caller and the line. Text drop files are read line by line through a
// layout (which line holds the name, the time, the screen length, the port)
// plus a format's own extra step; GTUSER.BBS is one line of words; record
// drop files are fixed binary records read at byte offsets. Everything read
// goes into DoorSession; every problem ends the program through FatalError.
#pragma once
#include <cstdint>
#include <string>

namespace tarv {

// --- text drop files ---------------------------------------------------------

// Which line of a text drop file holds which fact. Lines and columns count
// from 1.
struct TextLayout {
  uint8_t HasName = 0;          // the file gives the caller's name
  uint8_t HasTime = 0;          // the file gives the caller's remaining time
  uint8_t HasScreenLines = 0;   // the file gives the caller's screen length
  uint8_t TimeInMinutes = 0;    // the time is in minutes (otherwise seconds)
  uint8_t NameLine = 0;
  uint8_t TimeLine = 0;
  uint8_t ScreenLinesLine = 0;  // 0 when the file gives none
  uint8_t PortLine = 0;
  uint8_t PortColumn = 0;       // position of the port character in its line
  uint8_t Kind = 0;             // 0 none; 1..7 the format's extra step
};

// One row per format: the option that selects it and its file name are
// those of the command line.
//                                             name time scr min  nameL timeL scrL portL col kind
inline constexpr TextLayout JumperLayout        {1, 1, 0, 1, 5, 8, 0, 9, 1, 4};   // /2 Jumper[n].Dat
inline constexpr TextLayout ChainLayout         {1, 1, 1, 0, 2, 16, 10, 21, 1, 2}; // /4 Chain.Txt
inline constexpr TextLayout CurrUserLayout      {1, 1, 0, 1, 1, 13, 0, 6, 1, 0};  // /5 CurrUser.BBS
inline constexpr TextLayout SfDoorsLayout       {1, 1, 0, 1, 2, 7, 0, 6, 1, 6};   // /6 SFDoors.Dat
inline constexpr TextLayout DoorSysShortLayout  {1, 1, 0, 1, 1, 4, 0, 2, 1, 0};   // /D Door.Sys
inline constexpr TextLayout UserInfoLayout      {1, 1, 0, 0, 1, 4, 0, 5, 1, 0};   // /F UserInfo.Txt
inline constexpr TextLayout CallInfoFirstLayout {1, 1, 0, 1, 1, 5, 0, 21, 4, 7};  // /G CallInfo.BBS
inline constexpr TextLayout InfoTxtLayout       {1, 1, 0, 1, 1, 7, 0, 3, 1, 5};   // /H Info.Txt
inline constexpr TextLayout NumberLayout        {1, 1, 0, 0, 1, 4, 0, 5, 1, 0};   // /M Number.Txt
inline constexpr TextLayout DorInfoLayout       {1, 1, 0, 1, 7, 12, 0, 4, 4, 1};  // /R DorInfo[n].Def, DoorInfo.Def
inline constexpr TextLayout DoorSysFullLayout   {1, 1, 1, 1, 10, 19, 21, 1, 4, 0}; // /S Door.Sys
inline constexpr TextLayout CallInfoSecondLayout{1, 1, 1, 1, 1, 5, 23, 29, 4, 3}; // /W CallInfo.BBS

// Reads a text drop file through its layout.
void ReadTextDropFile(const std::string& fileName, const TextLayout& layout);
// Reads GTUSER.BBS: one line of words.
void ReadGtUser();
// Reads DOOR32.SYS, the drop file of today's BBSes (/J): line 2 the handle of
// the caller's socket, line 6 the real name, line 7 the alias, line 9 the
// minutes left. Line 1 (the line's kind) is not read: BBSes disagree on it,
// and the descriptors themselves tell what the line is (Comm). Makes the
// session remote unless C, I or L came first; never makes it local.
void ReadDoor32Sys();

// Turns the bare file name into the path to open, with the directory the
// current command-line argument gives: refuses a second drop file (error 7),
// a directory that does not exist (9) and a missing file (4).
void LocateDropFile(std::string& fileName);
// Leaves line n (1-based, up to 255 characters, without its line end) of the
// current text drop file in DropFiles.Line; a line past the end reads empty.
void ReadDropLine(uint8_t n);
// Applies the session's time policy to the caller's remaining minutes.
void SetTimeLimit(int16_t minutes);
// The port character of a text drop file: "0" local, "1".."4" the port.
void ApplyPortCharacter(char ch);
// The n-th word (from 1) of a line of words separated by blanks.
std::string WordOfLine(const std::string& line, uint8_t n);

// What the readers hold between their steps.
struct DropFileState {
  std::string Path;       // the located path of the current drop file
  std::string PathOnDisk; // the same file by its name on disk (its case there)
  std::string Content;    // the current text drop file, read once
  bool ContentRead = false;
  std::string Line;       // the line ReadDropLine left, up to 255
  std::string GtUserPath; // GTUSER.BBS as located, for the rest of the run
};
extern DropFileState DropFiles;
void ResetDropFileState();

// --- record drop files -------------------------------------------------------

// Where a record drop file keeps its fields. Offsets count from 0; integers
// are little-endian.
struct RecordLayout {
  uint8_t HasName = 0;
  uint8_t HasTime = 0;
  uint8_t HasScreenLines = 0;
  uint8_t TimeInMinutes = 0;  // 16-bit minutes; otherwise a Real48 of seconds
  uint16_t NameOffset = 0;
  uint8_t NameWidth = 0;      // at most 39
  uint16_t TimeOffset = 0;
  uint16_t ScreenLinesOffset = 0;
  uint16_t PortOffset = 0;
  uint16_t LocalOffset = 0;   // kind 1 only
  uint8_t Kind = 0;           // 0 PCBoard kind, 1 LastUser kind
};

//                                       name time scr min nameOff width timeOff scrOff portOff localOff kind
inline constexpr RecordLayout PcBoardLayout {1, 1, 0, 1, 84, 25, 109, 0, 125, 18, 0};       // /P PCBoard.Sys
inline constexpr RecordLayout LastUserLayout{1, 1, 1, 1, 104, 32, 1030, 173, 1026, 1024, 1}; // /O LastUser.Dat, LastUSxx.Dat

// Reads a record drop file through its layout.
void ReadRecordDropFile(const std::string& fileName, const RecordLayout& layout);
// Reads the older fixed record of PCBoard.Sys (/1) and Auntie.Sys (/7).
void ReadSysRecord(const std::string& fileName);
// The LastUser kind's extra step on the record: the second name at offset 0.
void ReadBoardExtras(const std::string& record);

// The bytes a layout reads: a shorter file is refused with error 5.
size_t RecordBytesNeeded(const RecordLayout& layout);
inline constexpr size_t SysRecordBytesNeeded = 80;

// --- reals of the old record files -------------------------------------------

// The six-byte real: byte 0 the exponent (0 means 0, bias 129), bytes 1..5
// the mantissa low byte first, the sign in the top bit of byte 5.
double Real48ToDouble(const uint8_t bytes[6]);
// The four-byte single of the old BASIC format: three mantissa bytes (sign in
// the top bit of the third), then the exponent; laid out as a Real48.
void MbfSingleToReal48(const uint8_t mbf[4], uint8_t real[6]);
double MbfSingleToDouble(const uint8_t bytes[4]);

}  // namespace tarv
