#include "door/Usage.h"

#include <cstdio>
#include <string_view>

#include "platform/Files.h"
#include "session/Session.h"

namespace tarv {

namespace {

constexpr int WriteErrorCode = 101;

// One line of a table: the words as typed, and what they do.
struct UsageRow {
  std::string_view Form;
  std::string_view Meaning;
};
struct UsageSection {
  std::string_view Title;
  std::vector<UsageRow> Rows;
};

// The sections of the usage text, in order. Commands a sysop runs at a
// shell (no caller, no drop file) belong to the first section: new ones
// join its rows.
const std::vector<UsageSection>& UsageSections() {
  static const std::vector<UsageSection> sections = {
      {"Commands for the sysop at a shell:",
       {
           {"--help, -h, /?", "this text"},
           {"--version", "the program's and the door library's versions"},
           {"/E", "the daily event for cron: Hall of Fame and league upkeep"},
           {"--league-keygen", "make the league key pair, print the roster line"},
           {"--league-key", "print the league roster line again"},
       }},
      {"Drop files (one option; dir is the directory that holds the file):",
       {
           {"/S[:dir]", "DOOR.SYS, the full file of today's BBSes"},
           {"/J[:dir]", "DOOR32.SYS (a socket handle, or standard I/O)"},
           {"/D[:dir]", "DOOR.SYS, short layout"},
           {"/R[n][:dir]", "DOORINFO.DEF, or DORINFOn.DEF for node n"},
           {"/P[:dir]", "PCBOARD.SYS, the PCBoard record"},
           {"/O[hh][:dir]", "LASTUSER.DAT, or LASTUShh.DAT"},
           {"/0[:dir]", "GTUSER.BBS"},
           {"/1[:dir]", "PCBOARD.SYS, the older fixed record"},
           {"/2[n][:dir]", "JUMPER.DAT, or JUMPERn.DAT for node n"},
           {"/4[:dir]", "CHAIN.TXT"},
           {"/5[:dir]", "CURRUSER.BBS"},
           {"/6[:dir]", "SFDOORS.DAT"},
           {"/7[:dir]", "AUNTIE.SYS"},
           {"/F[:dir]", "USERINFO.TXT"},
           {"/G[:dir]", "CALLINFO.BBS, first layout"},
           {"/H[:dir]", "INFO.TXT"},
           {"/M[:dir]", "NUMBER.TXT"},
           {"/W[:dir]", "CALLINFO.BBS, second layout"},
           {"/9", "no drop file at all"},
           {"/3, /8, /U", "refused: formats not supported"},
       }},
      {"Options:",
       {
           {"/A[:m]", "offer another game while over m minutes remain (10)"},
           {"/B", "accepted; no effect"},
           {"/C:n", "the caller is on COM port n (1-8)"},
           {"/I:i:hhhh", "the built-in serial driver: IRQ i, base address hhhh"},
           {"/K", "do not watch the carrier"},
           {"/L", "a local session, whatever the drop file says"},
           {"/N:name", "the caller's name, with _ for blanks"},
           {"/Q", "no bells on the local screen"},
           {"/X:n", "a caller holds at most n (1-19) places of the month"},
           {"/Y:path", "where the Hall of Fame bulletin goes (dir or file)"},
           {"/Z:n", "use at most n - 2 of the caller's minutes"},
           {"F-", "the built-in serial driver only"},
           {"F+", "the line the BBS hands over must be there"},
           {"F@", "accepted; nothing to release on Linux"},
           {"A+", "offer AVATAR/1 in the display menu"},
       }},
      {"Environment:",
       {
           {"DVKLOG", "where the error log DVK.LOG goes (directory or file)"},
           {"DVKBOARD", "the BBS's name, for the goodbye and the bulletin"},
           {"DVKCOM1..8", "the serial device of COM1..COM8 (built-in driver)"},
           {"DVKSCOREFILES", "score files beside the bulletin: ANS, JSON, HTML"},
       }},
  };
  return sections;
}

constexpr size_t FormColumn = 18;  // where the meanings start

}  // namespace

ShellRequest ShellRequestOf(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1) return ShellRequest::None;
  const std::string& word = arguments[0];
  if (word == "--help" || word == "-h" || word == "/?") return ShellRequest::Help;
  if (word == "--version") return ShellRequest::Version;
  return ShellRequest::None;
}

std::string VersionLine() {
  return ProductName() + " version " + ProductVersion() + " (" + std::string(DoorLibraryName) +
         " version " + std::string(DoorLibraryVersion) + ")";
}

std::string UsageText(const std::string& programDir) {
  std::string text = ProductName() + " " + ProductVersion() +
                     ": a stock-market trading game, a door for bulletin boards.\n\n"
                     "Usage: tarvoline [drop-file option] [options]\n\n"
                     "A BBS starts the door with the option of its drop file and the file's\n"
                     "directory (/S:/bbs/node1), and any options below, which act in the order\n"
                     "given; letters in either case, and the \":\" may be left out (/Z30).\n"
                     "With no drop file and no port the game is local, in this terminal.\n";
  for (const UsageSection& section : UsageSections()) {
    text += "\n";
    text += section.Title;
    text += "\n";
    for (const UsageRow& row : section.Rows) {
      std::string line = "  " + std::string(row.Form);
      line.append(line.size() < FormColumn ? FormColumn - line.size() : 1, ' ');
      text += line + std::string(row.Meaning) + "\n";
    }
  }
  text += "\nThe sysop's guide, with every option, drop file, error and exit code:\n  " +
          programDir + InfoDocName() + "\n";
  return text;
}

int AnswerShellRequest(ShellRequest request) {
  std::string text;
  if (request == ShellRequest::Help) text = UsageText(ExecutableDir());
  if (request == ShellRequest::Version) text = VersionLine() + "\n";
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return std::fflush(stdout) == 0 && written ? 0 : WriteErrorCode;
}

}  // namespace tarv
