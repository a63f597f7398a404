#include "shell/Bulletin.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>

#include "platform/Files.h"
#include "session/Session.h"
#include "shell/HallOfFame.h"
#include "term/FileAccess.h"
#include "term/Output.h"
#include "term/PcScreen.h"

namespace tarv {

namespace {

// The colours of the ANSI bulletin (PC colour numbers).
constexpr uint8_t TitleColour = 11;    // light cyan
constexpr uint8_t HeadingColour = 14;  // yellow
constexpr uint8_t NameColour = 15;     // white
constexpr uint8_t AmountColour = 10;   // light green
constexpr uint8_t DateColour = 3;      // cyan

// A run of text in one colour; a line is a list of them. The text and the
// ANSI bulletin are made from the same lines, so they cannot say different
// things.
struct Piece {
  std::string Text;
  uint8_t Colour = 7;
};
using Line = std::vector<Piece>;

std::string ShownDate(const BulletinRow& row) {
  return std::to_string(row.Month) + "/" + std::to_string(row.Day) + "/" +
         std::to_string(row.Year);
}

// With boards (`boards`), the widths that keep a row within 79 columns.
constexpr size_t BoardRowNameWidth = 30;
constexpr size_t BoardRowDateWidth = 10;
constexpr size_t BoardWidth = 25;

Line EntryLine(const BulletinRow& row, bool boards) {
  if (!boards)
    return {{RightAligned(VisibleText(row.Name), 40), NameColour},
            {" " + RightAligned(std::to_string(row.Amount), 10), AmountColour},
            {" " + ShownDate(row), DateColour}};
  Line line = {
      {RightAligned(VisibleText(CutText(row.Name, BoardRowNameWidth)), BoardRowNameWidth),
       NameColour},
      {" " + RightAligned(std::to_string(row.Amount), 10), AmountColour},
      {" " + RightAligned(ShownDate(row), BoardRowDateWidth), DateColour}};
  if (!row.Board.empty())
    line.push_back({"  " + VisibleText(CutText(row.Board, BoardWidth)), DateColour});
  return line;
}

bool EntriesNameBoards(const BulletinModel& model) {
  for (const BulletinSection& section : model.Sections)
    for (const BulletinRow& row : section.Rows)
      if (!row.Board.empty()) return true;
  return false;
}

// A heading centred the bulletin's way: right-aligned in (length div 2 + 45).
Line HeadingLine(const std::string& text) {
  return {{RightAligned(text, text.size() / 2 + 45), HeadingColour}};
}

std::vector<Line> LinesOf(const BulletinModel& model) {
  const bool boards = EntriesNameBoards(model);
  std::vector<Line> lines;
  lines.push_back({{RightAligned(model.Title, model.Title.size() / 2 + 40), TitleColour}});
  lines.push_back({});
  for (const BulletinSection& section : model.Sections) {
    const bool shown = !section.Rows.empty() || section.HeadingWhenEmpty;
    if (shown) {
      lines.push_back(HeadingLine(section.Heading));
      for (const BulletinRow& row : section.Rows)
        if (row.Place <= section.LastPlaceShown) lines.push_back(EntryLine(row, boards));
    }
    if (section.Spacing == BlankAfter::Always ||
        (section.Spacing == BlankAfter::WhenShown && shown))
      lines.push_back({});
  }
  return lines;
}

// The SGR sequence of a PC foreground colour on black, bright colours as
// bold, as an ANSI-BBS terminal takes them.
std::string AnsiColour(uint8_t colour) {
  std::string sgr = "\x1b[0;" + std::to_string(ColorCodeTable[colour & 0x0F]);
  if (colour >= 8) sgr += ";1";
  return sgr + "m";
}

// A stored name (CP437, control bytes shown as "?") in UTF-8.
std::string Utf8Of(const std::string& cp437) {
  std::string out;
  for (char c : VisibleText(cp437)) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

// ISO 8601: a date "2026-12-16", a month "2026-12".
std::string IsoDate(uint16_t year, uint16_t month, uint16_t day) {
  char text[32];
  if (day == 0) {
    std::snprintf(text, sizeof text, "%04u-%02u", unsigned(year), unsigned(month));
  } else {
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned(year), unsigned(month),
                  unsigned(day));
  }
  return text;
}

nlohmann::ordered_json EntryJson(const BulletinRow& row) {
  nlohmann::ordered_json entry;
  entry["place"] = row.Place;
  entry["name"] = Utf8Of(row.Name);
  entry["amount"] = row.Amount;
  // A damaged record's date may be no date at all: then there is none.
  if (IsCalendarDay({row.Month, row.Day, row.Year})) {
    entry["date"] = IsoDate(row.Year, row.Month, row.Day);
  } else {
    entry["date"] = nullptr;
  }
  if (!row.Board.empty()) entry["board"] = Utf8Of(row.Board);
  return entry;
}

}  // namespace

std::string RightAligned(const std::string& text, size_t width) {
  if (text.size() >= width) return text;
  return std::string(width - text.size(), ' ') + text;
}

std::string BulletinToText(const BulletinModel& model) {
  std::string out;
  for (const Line& line : LinesOf(model)) {
    for (const Piece& piece : line) out += piece.Text;
    out += "\r\n";
  }
  return out;
}

std::string BulletinToAnsi(const BulletinModel& model) {
  // Cleared and homed first: a PC's ANSI driver homes the cursor on ESC[2J,
  // most other terminals do not.
  std::string out = "\x1b[0m\x1b[2J\x1b[H";
  int shownColour = -1;
  for (const Line& line : LinesOf(model)) {
    for (const Piece& piece : line) {
      if (piece.Colour != shownColour) {
        out += AnsiColour(piece.Colour);
        shownColour = piece.Colour;
      }
      out += piece.Text;
    }
    out += "\r\n";
  }
  return out + "\x1b[0m";
}

std::string BulletinToJson(const BulletinModel& model) {
  nlohmann::ordered_json json;
  json["product"] = Utf8Of(model.Product);
  json["board"] = Utf8Of(model.Board);
  if (model.League != 0) json["league"] = model.League;
  json["title"] = Utf8Of(model.Title);
  json["label"] = Utf8Of(model.Label);
  json["month"] = IsoDate(model.Year, model.Month, 0);
  for (const BulletinSection& section : model.Sections) {
    if (section.Single) {
      json[section.Key] = section.Rows.empty() ? nlohmann::ordered_json(nullptr)
                                               : EntryJson(section.Rows.front());
    } else {
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      for (const BulletinRow& row : section.Rows) list.push_back(EntryJson(row));
      json[section.Key] = list;
    }
  }
  // Every text was made UTF-8 above, so the library has nothing to refuse;
  // should it throw all the same, the file still holds JSON (an empty object)
  // and the exception goes no further than here.
  try {
    return json.dump(2) + "\n";
  } catch (const std::exception&) {
    return "{}\n";
  }
}

namespace {

// Which companions the sysop wants: DVKSCOREFILES lists them ("ANS",
// "JSON", "NONE"; blanks or commas between, any case); unset or empty, both.
void CompanionsWanted(bool& ansi, bool& json) {
  std::string value = EnvironmentValue("DVKSCOREFILES");
  for (char& c : value) c = char(std::toupper(static_cast<unsigned char>(c)));
  for (char& c : value)
    if (c == ',') c = ' ';
  TrimSpaces(value);
  if (value.empty()) {
    ansi = json = true;
    return;
  }
  ansi = json = false;
  size_t at = 0;
  while (at < value.size()) {
    const size_t end = std::min(value.find(' ', at), value.size());
    const std::string word = value.substr(at, end - at);
    if (word == "ANS") ansi = true;
    if (word == "JSON") json = true;
    at = end + 1;
  }
}

// A companion's path: the bulletin's with `extension` in place of its
// ".TXT" (lower case for a ".txt"), or added when it has none.
std::string CompanionPath(const std::string& bulletin, const std::string& extension) {
  const size_t slash = bulletin.rfind('/');
  const std::string name = bulletin.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.size() <= 4) return bulletin + extension;
  std::string ext = name.substr(name.size() - 4);
  const bool lower = ext == ".txt";
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (ext != ".TXT") return bulletin + extension;
  std::string replaced = extension;
  if (lower)
    for (char& c : replaced) c = char(std::tolower(static_cast<unsigned char>(c)));
  return bulletin.substr(0, bulletin.size() - 4) + replaced;
}

// The file at `path` holds `content` already. One byte more than the
// content is read: enough to know it differs.
bool AlreadyHolds(const std::string& path, const std::string& content) {
  FileHandle handle;
  std::string now;
  const bool same = OpenFile(path, OpenHow::Read, LockKind::None, handle) == 0 &&
                    ReadFileUpTo(handle, content.size() + 1, now) == 0 && now == content;
  CloseFile(handle);
  return same;
}

}  // namespace

std::vector<BulletinFile> BulletinFilesAt(const std::string& textPath, const BulletinModel& model) {
  std::vector<BulletinFile> files = {{textPath, BulletinToText(model)}};
  bool ansi = false, json = false;
  CompanionsWanted(ansi, json);
  // A bulletin sent to a device (the sysop's way of having none) has no
  // "beside".
  if ((ansi || json) && !IsDevice(textPath)) {
    if (ansi) files.push_back({NameOnDisk(CompanionPath(textPath, ".ANS")), BulletinToAnsi(model)});
    if (json) files.push_back({NameOnDisk(CompanionPath(textPath, ".JSON")), BulletinToJson(model)});
  }
  return files;
}

int WriteBulletinFiles(const std::vector<BulletinFile>& files, bool onlyChanged,
                       std::vector<std::string>* written, std::string* failedPath) {
  for (const BulletinFile& file : files) {
    if (onlyChanged && (IsDevice(file.Path) || AlreadyHolds(file.Path, file.Content))) continue;
    const int result = ReplaceFile(file.Path, file.Content);
    if (result != 0) {
      if (failedPath != nullptr) *failedPath = file.Path;
      return result;
    }
    if (written != nullptr) written->push_back(file.Path);
  }
  return 0;
}

int RemoveBulletinLeftovers(const std::string& textPath) {
  const std::string text = NameOnDisk(textPath);
  // A device has no "beside", and nothing of it is ever replaced.
  if (IsDevice(text)) return 0;
  int removed = RemoveLeftoverTemps(text);
  for (const char* extension : {".ANS", ".JSON"})
    removed += RemoveLeftoverTemps(NameOnDisk(CompanionPath(textPath, extension)));
  return removed;
}

}  // namespace tarv
