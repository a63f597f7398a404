// The league at scale: a member board's import of a month of the whole
// league in one run, for leagues of 50, 100, 200 and 400 boards with 50
// results each. Two shapes of traffic: a packet per game (as game ends send
// them: 50 packets a board) and a packet per board (as a daily event sends a
// day's or a month's results together). For each: the import's wall time,
// and its peak memory (the importing process's maximum resident set, with
// the same figure for an import of an empty inbound beside it).
//
// Scratch directories go to /dev/shm (tmpfs: the syncs cost nothing there,
// so the times are those of the program's own work, not of a disk).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "league/League.h"
#include "session/Session.h"
#include "term/Tasker.h"

namespace {

namespace fs = std::filesystem;
using namespace tarv;

constexpr int ResultsPerBoard = 50;
constexpr int ImportingNode = 2;

LeagueSecretKey KeyOf(int node) {
  LeagueSecretKey key;
  key.Seed.fill(uint8_t(node));
  key.Seed[1] = uint8_t(node >> 8);
  return key;
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A league of `boards` boards (node 1 the hub; this board is node 2) in
// `dir`, and every other member's month in this board's inbound.
void Prepare(const fs::path& dir, int boards, bool packetPerGame) {
  fs::remove_all(dir);
  for (const char* sub : {"door", "in", "out", "bad"}) fs::create_directories(dir / sub);
  Write(dir / "door" / "TARVLEAG.CFG",
        "Node 2\r\nLeague 7\r\nInbound " + (dir / "in").string() + "\r\nOutbound " +
            (dir / "out").string() + "\r\nQuarantine " + (dir / "bad").string() + "\r\n");
  LeagueRoster roster;
  roster.League = 7;
  for (int node = 1; node <= boards; ++node)
    roster.Boards.push_back({node, PublicKeyOf(KeyOf(node)), "-", "Board number " + std::to_string(node)});
  Write(dir / "door" / "TARVLEAG.ROS", EncodeLeagueRoster(roster));
  for (int node = 1; node <= boards; ++node) {
    if (node == ImportingNode) continue;
    std::vector<LeagueResult> month;
    for (int game = 0; game < ResultsPerBoard; ++game)
      month.push_back({"Player " + std::to_string(node) + "-" + std::to_string(game),
                       int32_t(1000 + (node * 7919 + game * 104729) % 90000),
                       {3, uint16_t(1 + game % 28), 2026}});
    if (packetPerGame) {
      for (int game = 0; game < ResultsPerBoard; ++game) {
        const uint32_t sequence = uint32_t(game + 1);
        Write(dir / "in" / PacketFileName(node, sequence),
              SignedPacket({7, node, sequence, {month[size_t(game)]}}, KeyOf(node)));
      }
    } else {
      Write(dir / "in" / PacketFileName(node, 1), SignedPacket({7, node, 1, month}, KeyOf(node)));
    }
  }
}

struct Measure {
  double Ms = 0;
  long PeakKb = 0;
  LeagueImportCounts Counts;
};

// Imports in a process of its own, for its own peak memory.
Measure ImportIn(const fs::path& dir) {
  int pipes[2];
  if (pipe(pipes) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipes[0]);
    Tasker.ProgramDir = (dir / "door").string() + "/";
    SetNameString(4, (dir / "DVK.LOG").string());
    const auto start = std::chrono::steady_clock::now();
    Measure measure;
    measure.Counts = ImportLeaguePackets();
    measure.Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
    const int counts[] = {measure.Counts.Taken, measure.Counts.Results,
                          measure.Counts.Quarantined, measure.Counts.Error.empty() ? 0 : 1};
    if (write(pipes[1], &measure.Ms, sizeof measure.Ms) < 0 ||
        write(pipes[1], counts, sizeof counts) < 0)
      std::_Exit(1);
    std::_Exit(0);
  }
  close(pipes[1]);
  Measure measure;
  int counts[4] = {};
  if (read(pipes[0], &measure.Ms, sizeof measure.Ms) != sizeof measure.Ms ||
      read(pipes[0], counts, sizeof counts) != sizeof counts)
    std::exit(1);
  close(pipes[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  measure.PeakKb = usage.ru_maxrss;
  measure.Counts.Taken = counts[0];
  measure.Counts.Results = counts[1];
  measure.Counts.Quarantined = counts[2];
  if (counts[3] != 0) measure.Counts.Error = "failed";
  return measure;
}

}  // namespace

int main() {
  if (!LeagueCryptoReady()) return 1;
  const fs::path dir = fs::path("/dev/shm") / ("tarv_league_bench_" + std::to_string(getpid()));
  std::printf("League import of a month (%d results a board) on a member board\n", ResultsPerBoard);
  for (const bool perGame : {true, false}) {
    std::printf("\n%s\n", perGame ? "a packet per game:" : "a packet per board:");
    std::printf("%8s %8s %8s %10s %12s %14s %12s\n", "boards", "packets", "results", "time ms",
                "ms/1000 res", "peak RSS KiB", "empty KiB");
    for (const int boards : {50, 100, 200, 400}) {
      Prepare(dir, boards, perGame);
      const Measure full = ImportIn(dir);
      const Measure empty = ImportIn(dir);  // inbound is empty now
      if (!full.Counts.Error.empty() || full.Counts.Quarantined != 0) {
        std::printf("import failed\n");
        return 1;
      }
      std::printf("%8d %8d %8d %10.1f %12.1f %14ld %12ld\n", boards, full.Counts.Taken,
                  full.Counts.Results, full.Ms, full.Ms * 1000.0 / full.Counts.Results,
                  full.PeakKb, empty.PeakKb);
    }
  }
  fs::remove_all(dir);
  return 0;
}
