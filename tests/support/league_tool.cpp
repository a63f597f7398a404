// The league's functions for whole-program tests, until the door's daily
// event runs them: a board's door directory is the first argument.
//
//   league_tool DIR queue NAME AMOUNT YYYY-MM-DD   queue a result
//   league_tool DIR send                            send what is queued
//   league_tool DIR import                          take the inbound packets
//   league_tool DIR record                          print the league record
//
// One line of what was done on the standard output; a reason on the
// standard error and exit code 1 when it could not be done. The error log is
// DVK.LOG in DIR.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "league/League.h"
#include "league/LeagueText.h"
#include "session/Session.h"
#include "term/Tasker.h"

namespace {

int Fail(const std::string& reason) {
  std::fprintf(stderr, "league_tool: %s\n", reason.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarv;
  if (argc < 3) return Fail("usage: league_tool DIR queue NAME AMOUNT DATE | send | import | record");
  std::string dir = argv[1];
  if (dir.back() != '/') dir += "/";
  Tasker.ProgramDir = dir;
  SetNameString(4, dir + "DVK.LOG");
  const std::string command = argv[2];

  if (command == "queue" && argc == 6) {
    LeagueResult result;
    result.Name = argv[3];
    result.Amount = int32_t(std::atol(argv[4]));
    if (!ParseIsoDate(argv[5], result.Date)) return Fail("not a date: " + std::string(argv[5]));
    std::string reason;
    if (!QueueLeagueResult(result, reason)) return Fail(reason);
    std::printf("queued\n");
    return 0;
  }
  if (command == "send") {
    const LeagueSendCounts sent = SendPendingLeagueResults();
    std::printf("sent %d packets, %d results\n", sent.Packets, sent.Results);
    return sent.Error.empty() ? 0 : Fail(sent.Error);
  }
  if (command == "import") {
    const LeagueImportCounts taken = ImportLeaguePackets();
    std::printf("taken %d, results %d, placed %d, quarantined %d, deferred %d, forwarded %d\n",
                taken.Taken, taken.Results, taken.Placed, taken.Quarantined, taken.Deferred,
                taken.Forwarded);
    return taken.Error.empty() ? 0 : Fail(taken.Error);
  }
  if (command == "record") {
    const LeagueRecordLoad load = LoadLeagueRecord();
    if (!load.Ok) return Fail(load.Reason);
    for (int place = 1; place <= HofListPlaces; ++place) {
      const HallOfFameEntry& entry = load.Record.Standings.At(place);
      if (entry.Amount <= 0) continue;
      std::printf("%d %d %s|%s\n", place, entry.Amount, load.Record.BoardOf(place).c_str(),
                  EntryName(entry).c_str());
    }
    return 0;
  }
  return Fail("unknown command: " + command);
}
