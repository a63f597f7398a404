// What the league's fuzz targets share: a failed check ends the run as a
// crash (with the input saved), the order a Hall of Fame list keeps, and a
// member board on which a real import runs.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/DoorFuzz.h"
#include "league/League.h"
#include "session/Session.h"
#include "shell/HallOfFame.h"
#include "term/Tasker.h"

namespace tarv::fuzz {

// Node `node`'s key, the same in every run.
inline LeagueSecretKey KeyOf(int node) {
  LeagueSecretKey key;
  key.Seed.fill(uint8_t(node));
  return key;
}

// A member board, node 2 of league 7 (the roster: nodes 1 to `boards`), in
// DropDir with its mailer's directories "in", "out" and "bad"; made once.
inline void PrepareMemberBoard(const char* target, int boards) {
  PrepareDropDir(target);
  for (const char* sub : {"door", "in", "out", "bad"}) fs::create_directories(DropDir / sub);
  std::ofstream(DropDir / "door" / LeagueSettingsName, std::ios::binary)
      << "Node 2\r\nLeague 7\r\nInbound " << (DropDir / "in").string() << "\r\nOutbound "
      << (DropDir / "out").string() << "\r\nQuarantine " << (DropDir / "bad").string() << "\r\n";
  LeagueRoster roster;
  roster.League = 7;
  for (int node = 1; node <= boards; ++node)
    roster.Boards.push_back({node, PublicKeyOf(KeyOf(node)), "-", "Board " + std::to_string(node)});
  std::ofstream(DropDir / "door" / LeagueRosterName, std::ios::binary)
      << EncodeLeagueRoster(roster);
  Tasker.ProgramDir = (DropDir / "door").string() + "/";
  SetNameString(4, LogPath);
}

inline void Check(bool ok) {
  if (!ok) std::abort();
}

// Places first..last hold their amounts best first.
inline bool Ordered(const HallOfFameRecord& record, int first, int last) {
  for (int place = first; place < last; ++place)
    if (record.At(place + 1).Amount > record.At(place).Amount) return false;
  return true;
}

}  // namespace tarv::fuzz
