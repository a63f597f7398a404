/*
 * Handles the two command-line switches that give a board its key pair and print its roster line.
 * IsLeagueCommand recognises the switch, then RunLeagueCommand loads the settings, makes or reads
 * a key, and prints a line built from the settings, the public key and the DVKBOARD variable.
 * Failures go through CommandFailed, which yields exit code 1.
 */
#include <string_view>

#include "door/FatalError.h"
#include "league/League.h"
#include "league/LeagueText.h"
#include "league/LeagueWork.h"
#include "platform/Console.h"
#include "platform/Folders.h"
#include "session/Session.h"

// The door's league commands, --league-keygen and --league-key.

namespace tarv {

using namespace league_detail;

namespace {

constexpr const char* KeygenCommand = "--league-keygen";
constexpr const char* KeyCommand = "--league-key";

int CommandFailed(const std::string& reason) {
  ErrorWrite(ProductName() + ": " + reason + "\n");
  return 1;
}

}  // namespace

bool IsLeagueCommand(const char* argument) {
  return argument != nullptr && (std::string_view(argument) == KeygenCommand ||
                                 std::string_view(argument) == KeyCommand);
}

int RunLeagueCommand(int argc, char** argv) {
  // IsLeagueCommand must have accepted argv[1] first: a null would not survive here, and whatever
  // is not --league-keygen is handled as --league-key.
  const std::string_view argument = argv[1];
  if (argc > 2) return CommandFailed(std::string(argument) + " takes no arguments");
  std::string why;
  LeagueSettings settings;
  bool unread = false;
  if (!LoadLeagueSettings(settings, why, &unread))
    return CommandFailed(why + (unread ? " (the roster line needs this board's settings first)" : ""));
  if (!LeagueCryptoReady()) return CommandFailed("the signature library cannot start");

  LeagueSecretKey key;
  const std::string keyPath = DoorFile(LeagueKeyName);
  if (argument == KeygenCommand) {
    key = NewLeagueSecretKey();
    // An existing key file ends the command before the roster line, so the new key in memory is
    // never announced.
    const int result = CreateSecretFile(keyPath, EncodeLeagueKeyFile(key));
    if (result == FileExistsCode)
      return CommandFailed(keyPath +
                           " already exists: this board has its key pair (--league-key prints "
                           "its roster line; to make a new pair, move the old key file away)");
    if (result != 0) return CommandFailed(keyPath + ": " + DosReason(result));
  } else if (!ReadSecretKey(key, why)) {
    return CommandFailed(why);
  }
  RosterBoard board;
  board.Node = settings.Node;
  board.PublicKey = PublicKeyOf(key);
  board.Address = settings.Address;
  board.Name = VisibleText(CutText(EnvironmentValue("DVKBOARD"), BoardNameLimit));
  ConsoleWrite(RosterLine(board) + "\n");
  // A missing name is only a warning: the roster line is already out and the result is still 0.
  if (board.Name.empty())
    ErrorWrite(ProductName() + ": DVKBOARD is not set: add the board's name to the end of the "
               "line\n");
  return 0;
}

}  // namespace tarv
