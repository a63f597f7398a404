#include "shell/Bulletin.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>

#include "door/FatalError.h"
#include "platform/Clock.h"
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
  // The title holds the board's name, which is the sysop's text: shown as
  // names are.
  const std::string title = VisibleText(model.Title);
  lines.push_back({{RightAligned(title, title.size() / 2 + 40), TitleColour}});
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

// --- the ANSI form's SAUCE record -------------------------------------------
// ANSI art files end in an end-of-file byte and a 128-byte SAUCE record
// (often after a block of comment lines), which BBSes read for the file's
// width and stop showing the file at. The door's bulletin carries one too,
// with a comment line that marks the file as the door's own.

constexpr char EndOfFile = 0x1A;
constexpr size_t SauceSize = 128;
constexpr size_t SauceCommentSize = 64;
constexpr size_t SauceDateAt = 5 + 2 + 35 + 20 + 20;  // after id, version, title, author, group
constexpr size_t SauceCommentsAt = SauceDateAt + 8 + 4 + 1 + 1 + 2 * 4;
constexpr size_t TrailerSize = 1 + 5 + SauceCommentSize + SauceSize;

std::string OwnMark() { return ProductName() + " score bulletin: the door rewrites this file."; }

// `text` cut or filled with blanks to `width` bytes, control bytes shown.
std::string SauceField(const std::string& text, size_t width) {
  std::string field = VisibleText(CutText(text, width));
  field.resize(width, ' ');
  return field;
}

void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

std::string SauceDate(const BulletinMoment& when) {
  char date[16];
  std::snprintf(date, sizeof date, "%04u%02u%02u", unsigned(when.Year % 10000),
                unsigned(when.Month % 100), unsigned(when.Day % 100));
  return date;
}

std::string SauceTrailer(const BulletinModel& model, size_t contentSize, size_t lineCount) {
  std::string out(1, EndOfFile);
  out += "COMNT" + SauceField(OwnMark(), SauceCommentSize);
  out += "SAUCE00";
  out += SauceField(model.Title, 35);
  out += SauceField(ProductName(), 20);
  out += SauceField(model.Board, 20);
  out += SauceDate(model.Written);
  PutLe(out, uint32_t(contentSize), 4);
  out.push_back(1);  // character data
  out.push_back(1);  // ANSI
  PutLe(out, 80, 2);  // columns
  PutLe(out, uint32_t(std::min<size_t>(lineCount, 0xFFFF)), 2);
  PutLe(out, 0, 2);
  PutLe(out, 0, 2);
  out.push_back(1);  // one comment line
  out.push_back(0);  // no flags
  out.append(22, '\0');  // no font named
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

// --- the HTML form ------------------------------------------------------------

// A stored text (CP437, control bytes shown as "?") as UTF-8 for HTML, with
// the characters that mean markup written as references: every name came
// from a caller or another board.
std::string HtmlText(const std::string& cp437) {
  std::string out;
  for (char c : Utf8Of(cp437)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The colours of the ANSI form, on its black: the PC's palette.
constexpr const char* HtmlStyle =
    "html{background:#000;color:#aaa;-webkit-text-size-adjust:100%}\n"
    "body{margin:0 auto;padding:.75em;max-width:46em;"
    "font:15px/1.4 \"DejaVu Sans Mono\",Menlo,Consolas,monospace}\n"
    "h1{color:#5ff;font-size:1.25em;margin:.2em 0;overflow-wrap:anywhere}\n"
    "h2{color:#ff5;font-size:1.05em;margin:1.2em 0 .3em}\n"
    "p{margin:.3em 0}\n"
    ".month{color:#0aa}\n"
    "table{border-collapse:collapse;width:100%;table-layout:fixed}\n"
    "th,td{padding:.15em .3em;text-align:left;vertical-align:top;overflow-wrap:anywhere}\n"
    "th{color:#aaa;font-weight:normal;border-bottom:1px solid #555}\n"
    ".place{width:2.6em;text-align:right}\n"
    ".amount{width:6.6em;text-align:right;color:#5f5;white-space:nowrap}\n"
    ".date{width:6em;color:#0aa;white-space:nowrap}\n"
    ".board{color:#0aa}\n"
    "td.name{color:#fff}\n"
    "th.amount,th.date{color:#aaa}\n"
    ".none{color:#aaa}\n"
    ".written{margin-top:1.5em;color:#777;font-size:.85em}\n"
    "@media (max-width:30em){body{font-size:12px;padding:.4em}.place{width:1.4em}}\n";

constexpr const char* MonthNames[] = {"January", "February", "March",     "April",
                                      "May",     "June",     "July",      "August",
                                      "September", "October", "November", "December"};

// A heading of the text forms without the dashes around it.
std::string HtmlHeading(const std::string& heading) {
  std::string text = heading;
  if (text.rfind("- ", 0) == 0) text.erase(0, 2);
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, " -") == 0) text.resize(text.size() - 2);
  return text;
}

std::string HtmlSection(const BulletinSection& section, bool boards) {
  std::string out = "<section>\n<h2>" + HtmlText(HtmlHeading(section.Heading)) + "</h2>\n";
  if (section.Rows.empty()) return out + "<p class=\"none\">None yet.</p>\n</section>\n";
  out += "<table>\n<thead><tr><th scope=\"col\" class=\"place\">#</th>"
         "<th scope=\"col\" class=\"name\">Name</th>"
         "<th scope=\"col\" class=\"amount\">Amount</th><th scope=\"col\" class=\"date\">Date</th>";
  if (boards) out += "<th scope=\"col\" class=\"board\">Board</th>";
  out += "</tr></thead>\n<tbody>\n";
  for (const BulletinRow& row : section.Rows) {
    out += "<tr><td class=\"place\">" + std::to_string(row.Place) + "</td><td class=\"name\">" +
           HtmlText(row.Name) + "</td><td class=\"amount\">" + std::to_string(row.Amount) +
           "</td><td class=\"date\">";
    if (IsCalendarDay({row.Month, row.Day, row.Year}))
      out += IsoDate(row.Year, row.Month, row.Day);
    out += "</td>";
    if (boards) out += "<td class=\"board\">" + HtmlText(row.Board) + "</td>";
    out += "</tr>\n";
  }
  return out + "</tbody>\n</table>\n</section>\n";
}

// "2026-12-18T05:03\">2026-12-18 05:03": the written moment as the time
// element's value and its text, always of one length.
std::string HtmlMoment(const BulletinMoment& when) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u\">%04u-%02u-%02u %02u:%02u",
                unsigned(when.Year % 10000), unsigned(when.Month % 100), unsigned(when.Day % 100),
                unsigned(when.Hour % 100), unsigned(when.Minute % 100), unsigned(when.Year % 10000),
                unsigned(when.Month % 100), unsigned(when.Day % 100), unsigned(when.Hour % 100),
                unsigned(when.Minute % 100));
  return text;
}

constexpr size_t HtmlMomentSize = 34;

std::string HtmlGenerator() {
  return "<meta name=\"generator\" content=\"" + ProductName() + " score bulletin\">";
}

}  // namespace

std::string BulletinToHtml(const BulletinModel& model) {
  const bool boards = EntriesNameBoards(model);
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n" +
      HtmlGenerator() + "\n<title>" + HtmlText(model.Title) + "</title>\n<style>\n" + HtmlStyle +
      "</style>\n</head>\n<body>\n<h1>" + HtmlText(model.Title) + "</h1>\n";
  if (model.Month >= 1 && model.Month <= 12) {
    out += "<p class=\"month\">" + std::string(MonthNames[model.Month - 1]) + " " +
           std::to_string(model.Year) + "</p>\n";
  }
  for (const BulletinSection& section : model.Sections) out += HtmlSection(section, boards);
  out += "<p class=\"written\">Written <time datetime=\"" + HtmlMoment(model.Written) +
         "</time> by " + HtmlText(model.Product) + " " + HtmlText(ProductVersion()) + ".</p>\n";
  return out + "</body>\n</html>\n";
}

size_t HtmlBulletinMomentAt(const std::string& html) {
  const size_t at = html.rfind("<time datetime=\"");
  return at == std::string::npos ? 0 : at + 16;
}

bool HtmlBulletinIsOwn(const std::string& existing) {
  // The mark stands in the head, before anything a name could put there.
  const size_t head = existing.find("<title>");
  const size_t mark = existing.find(HtmlGenerator());
  return mark != std::string::npos && head != std::string::npos && mark < head;
}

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
  const std::vector<Line> lines = LinesOf(model);
  for (const Line& line : lines) {
    for (const Piece& piece : line) {
      if (piece.Colour != shownColour) {
        out += AnsiColour(piece.Colour);
        shownColour = piece.Colour;
      }
      out += piece.Text;
    }
    out += "\r\n";
  }
  out += "\x1b[0m";
  return out + SauceTrailer(model, out.size(), lines.size());
}

size_t AnsiBulletinDateAt(const std::string& ansi) {
  return ansi.size() < SauceSize ? 0 : ansi.size() - SauceSize + SauceDateAt;
}

bool AnsiBulletinIsOwn(const std::string& existing) {
  if (existing.size() < TrailerSize) return false;
  const std::string_view trailer =
      std::string_view(existing).substr(existing.size() - TrailerSize);
  const std::string_view sauce = trailer.substr(1 + 5 + SauceCommentSize);
  return trailer[0] == EndOfFile && trailer.substr(1, 5) == "COMNT" &&
         trailer.substr(6, SauceCommentSize) == SauceField(OwnMark(), SauceCommentSize) &&
         sauce.substr(0, 7) == "SAUCE00" && sauce[SauceCommentsAt] == 1;
}

bool JsonBulletinIsOwn(const std::string& existing) {
  const nlohmann::json json = nlohmann::json::parse(existing, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return false;
  const auto product = json.find("product");
  return product != json.end() && product->is_string() &&
         product->get<std::string>() == Utf8Of(ProductName());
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

// Which companions the sysop turned on: DVKSCOREFILES lists them ("ANS",
// "JSON", "HTML"; blanks or commas between, any case); unset, empty or
// "NONE", none,
// so that a board that never asked for them has only the text bulletin.
void CompanionsWanted(bool& ansi, bool& json, bool& html) {
  std::string value = EnvironmentValue("DVKSCOREFILES");
  for (char& c : value) c = char(std::toupper(static_cast<unsigned char>(c)));
  for (char& c : value)
    if (c == ',') c = ' ';
  TrimSpaces(value);
  ansi = json = html = false;
  size_t at = 0;
  while (at < value.size()) {
    const size_t end = std::min(value.find(' ', at), value.size());
    const std::string word = value.substr(at, end - at);
    if (word == "ANS") ansi = true;
    if (word == "JSON") json = true;
    if (word == "HTML") html = true;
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

// Up to `limit` bytes of the file at `path` (one more, when it is longer);
// false when there is no file to read.
bool ReadSomeOf(const std::string& path, size_t limit, std::string& content) {
  FileHandle handle;
  const bool read = OpenFile(path, OpenHow::Read, LockKind::None, handle) == 0 &&
                    ReadFileUpTo(handle, limit + 1, content) == 0;
  CloseFile(handle);
  return read;
}

// The file holds `file`'s content already, but perhaps for the moment it
// was written. One byte more than the content is read: enough to know it
// differs.
bool AlreadyHolds(const BulletinFile& file) {
  std::string now;
  if (!ReadSomeOf(file.Path, file.Content.size(), now) || now.size() != file.Content.size())
    return false;
  const size_t stampEnd = file.StampAt + file.StampSize;
  return now.compare(0, file.StampAt, file.Content, 0, file.StampAt) == 0 &&
         now.compare(stampEnd, std::string::npos, file.Content, stampEnd) == 0;
}

// A companion may go where there is no file yet, or a device (written as a
// stream, as the sysop chose), or a file the door wrote itself.
bool MayReplace(const BulletinFile& file) {
  // Every form the door writes is far smaller: a larger file is not its own.
  constexpr size_t LargestOwn = size_t(1) << 20;
  bool exists = false;
  NameOnDisk(file.Path, &exists);
  if (!exists || IsDevice(file.Path)) return true;
  std::string existing;
  // A file that cannot be read is not known for the door's own; the
  // replacement would not be allowed either.
  if (!ReadSomeOf(file.Path, LargestOwn, existing) || existing.size() > LargestOwn) return false;
  switch (file.Form) {
    case BulletinForm::Ansi: return AnsiBulletinIsOwn(existing);
    case BulletinForm::Json: return JsonBulletinIsOwn(existing);
    case BulletinForm::Html: return HtmlBulletinIsOwn(existing);
    case BulletinForm::Text: break;
  }
  return true;
}

void LogLeftAlone(const std::string& path) {
  LogNoticeOnce("A score file left alone",
                path + " was not written by " + ProductName() +
                    ": it is left as it is, and this score file is not written. Rename or "
                    "remove it to have the door write its score file there.");
}

}  // namespace

std::vector<BulletinFile> BulletinFilesAt(const std::string& textPath, const BulletinModel& model) {
  std::vector<BulletinFile> files = {{textPath, BulletinToText(model)}};
  bool ansi = false, json = false, html = false;
  CompanionsWanted(ansi, json, html);
  // A bulletin sent to a device (the sysop's way of having none) has no
  // "beside".
  if ((ansi || json || html) && !IsDevice(textPath)) {
    BulletinModel dated = model;
    if (dated.Written.Year == 0) {
      const LocalDateTime now = LocalNow();
      dated.Written = {uint16_t(now.Year), uint16_t(now.Month), uint16_t(now.Day),
                       uint16_t(now.Hour), uint16_t(now.Minute)};
    }
    if (ansi) {
      BulletinFile file{NameOnDisk(CompanionPath(textPath, ".ANS")), BulletinToAnsi(dated),
                        BulletinForm::Ansi};
      file.StampAt = AnsiBulletinDateAt(file.Content);
      file.StampSize = 8;
      files.push_back(file);
    }
    if (json) {
      files.push_back({NameOnDisk(CompanionPath(textPath, ".JSON")), BulletinToJson(dated),
                       BulletinForm::Json});
    }
    if (html) {
      BulletinFile file{NameOnDisk(CompanionPath(textPath, ".HTM")), BulletinToHtml(dated),
                        BulletinForm::Html};
      file.StampAt = HtmlBulletinMomentAt(file.Content);
      file.StampSize = HtmlMomentSize;
      files.push_back(file);
    }
  }
  return files;
}

int WriteBulletinFiles(const std::vector<BulletinFile>& files, bool onlyChanged,
                       std::vector<std::string>* written, std::string* failedPath,
                       std::vector<std::string>* leftAlone) {
  for (const BulletinFile& file : files) {
    if (onlyChanged && (IsDevice(file.Path) || AlreadyHolds(file))) continue;
    if (file.Form != BulletinForm::Text && !MayReplace(file)) {
      LogLeftAlone(file.Path);
      if (leftAlone != nullptr) leftAlone->push_back(file.Path);
      continue;
    }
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
  for (const char* extension : {".ANS", ".JSON", ".HTM"})
    removed += RemoveLeftoverTemps(NameOnDisk(CompanionPath(textPath, extension)));
  return removed;
}

}  // namespace tarv
