// The league at scale: an import of a month of the whole league in one run,
// for leagues of 50, 100, 200 and 400 boards with 50 results each, dated in
// the current month. Two shapes of traffic: a packet per game (as game ends
// send them: 50 packets a board) and a packet per board (as a daily event
// sends a day's or a month's results together). Two boards import:
//
//   - a member (node 2), taking every other board's month;
//   - the hub (node 1), taking every member's month and forwarding each
//     packet to every other member's box: (boards-1) x (boards-2) copies.
//
// For each: the import's wall time, its peak memory (the importing process's
// maximum resident set, with the same figure for an import of an empty
// inbound beside it), and for the hub the copies written and the syncs the
// import made: fsync and syncfs calls, counted by this program's own fsync
// and syncfs, which stand in for the C library's.
//
// Scratch directories go to /dev/shm (tmpfs: the syncs cost nothing there,
// so the times are those of the program's own work, not of a disk). The
// hub's import of a packet per board is measured once more on the disk of
// the current directory, where each sync waits for the device. The hub's
// packet per game is measured up to 100 boards: at 200 boards it writes
// 1.97 million copies, at 400 boards 7.9 million.
#include <sys/resource.h>
#include <sys/syscall.h>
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
#include "shell/HallOfFame.h"
#include "term/Tasker.h"

// Every sync the import makes goes through these (the program is linked to
// the C library dynamically, so its own definitions are the ones called).
namespace {
long Syncs = 0;
}
extern "C" int fsync(int fd) {
  ++Syncs;
  return int(syscall(SYS_fsync, fd));
}
extern "C" int syncfs(int fd) {
  ++Syncs;
  return int(syscall(SYS_syncfs, fd));
}

namespace {

namespace fs = std::filesystem;
using namespace tarv;

constexpr int ResultsPerBoard = 50;

LeagueSecretKey KeyOf(int node) {
  LeagueSecretKey key;
  key.Seed.fill(uint8_t(node));
  key.Seed[1] = uint8_t(node >> 8);
  return key;
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A league of `boards` boards (node 1 the hub) in `dir`, seen from board
// `importer` (the hub, or member node 2): every other board's month (the
// hub's own results aside) in its inbound. The results are dated from the
// 1st of the current month to today.
void Prepare(const fs::path& dir, int boards, bool packetPerGame, int importer) {
  fs::remove_all(dir);
  for (const char* sub : {"door", "in", "out", "bad"}) fs::create_directories(dir / sub);
  std::string settings = "Node " + std::to_string(importer) + "\r\nLeague 7\r\nInbound " +
                         (dir / "in").string() + "\r\nQuarantine " + (dir / "bad").string() +
                         "\r\n";
  if (importer == HubNode) {
    for (int node = 2; node <= boards; ++node) {
      const fs::path box = dir / "out" / ("node" + std::to_string(node));
      fs::create_directories(box);
      settings += "Member " + std::to_string(node) + " " + box.string() + "\r\n";
    }
  } else {
    settings += "Outbound " + (dir / "out").string() + "\r\n";
  }
  Write(dir / "door" / "TARVLEAG.CFG", settings);
  LeagueRoster roster;
  roster.League = 7;
  for (int node = 1; node <= boards; ++node)
    roster.Boards.push_back({node, PublicKeyOf(KeyOf(node)), "-", "Board number " + std::to_string(node)});
  Write(dir / "door" / "TARVLEAG.ROS", EncodeLeagueRoster(roster));
  const HofDate today = TodayDate();
  for (int node = 1; node <= boards; ++node) {
    if (node == importer || node == HubNode) continue;
    std::vector<LeagueResult> month;
    for (int game = 0; game < ResultsPerBoard; ++game)
      month.push_back({"Player " + std::to_string(node) + "-" + std::to_string(game),
                       int32_t(1000 + (node * 7919 + game * 104729) % 90000),
                       {today.Month, uint16_t(1 + game % today.Day), today.Year}});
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
  long Syncs = 0;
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
    Syncs = 0;
    measure.Counts = ImportLeaguePackets();
    measure.Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
    const long counts[] = {measure.Counts.Taken, measure.Counts.Results,
                           measure.Counts.Quarantined, measure.Counts.Error.empty() ? 0 : 1,
                           measure.Counts.Forwarded, Syncs};
    if (!measure.Counts.Error.empty()) std::fprintf(stderr, "%s\n", measure.Counts.Error.c_str());
    if (write(pipes[1], &measure.Ms, sizeof measure.Ms) < 0 ||
        write(pipes[1], counts, sizeof counts) < 0)
      std::_Exit(1);
    std::_Exit(0);
  }
  close(pipes[1]);
  Measure measure;
  long counts[6] = {};
  if (read(pipes[0], &measure.Ms, sizeof measure.Ms) != sizeof measure.Ms ||
      read(pipes[0], counts, sizeof counts) != sizeof counts)
    std::exit(1);
  close(pipes[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  measure.PeakKb = usage.ru_maxrss;
  measure.Counts.Taken = int(counts[0]);
  measure.Counts.Results = int(counts[1]);
  measure.Counts.Quarantined = int(counts[2]);
  if (counts[3] != 0) measure.Counts.Error = "failed";
  measure.Counts.Forwarded = int(counts[4]);
  measure.Syncs = counts[5];
  return measure;
}

// One table: the import of `importer` for each league size.
bool Table(const fs::path& dir, bool perGame, int importer, std::initializer_list<int> sizes) {
  const bool hub = importer == HubNode;
  std::printf("\n%s, %s:\n", hub ? "the hub" : "a member",
              perGame ? "a packet per game" : "a packet per board");
  std::printf("%7s %8s %8s %10s %12s %13s %10s", "boards", "packets", "results", "time ms",
              "ms/1000 res", "peak RSS KiB", "empty KiB");
  if (hub) std::printf(" %9s %9s", "copies", "syncs");
  std::printf("\n");
  for (const int boards : sizes) {
    Prepare(dir, boards, perGame, importer);
    const Measure full = ImportIn(dir);
    const Measure empty = ImportIn(dir);  // inbound is empty now
    if (!full.Counts.Error.empty() || full.Counts.Quarantined != 0) {
      std::printf("import failed\n");
      return false;
    }
    std::printf("%7d %8d %8d %10.1f %12.1f %13ld %10ld", boards, full.Counts.Taken,
                full.Counts.Results, full.Ms, full.Ms * 1000.0 / full.Counts.Results,
                full.PeakKb, empty.PeakKb);
    if (hub) std::printf(" %9d %9ld", full.Counts.Forwarded, full.Syncs);
    std::printf("\n");
    std::fflush(stdout);
  }
  fs::remove_all(dir);
  return true;
}

}  // namespace

int main() {
  if (!LeagueCryptoReady()) return 1;
  const std::string scratch = "tarv_league_bench_" + std::to_string(getpid());
  const fs::path dir = fs::path("/dev/shm") / scratch;
  std::printf("League import of a month (%d results a board), on /dev/shm\n", ResultsPerBoard);
  for (const bool perGame : {true, false})
    if (!Table(dir, perGame, 2, {50, 100, 200, 400})) return 1;
  if (!Table(dir, true, HubNode, {50, 100}) || !Table(dir, false, HubNode, {50, 100, 200, 400}))
    return 1;
  std::printf("\nOn the disk of %s:\n", fs::current_path().c_str());
  if (!Table(fs::current_path() / scratch, false, HubNode, {50, 100, 200})) return 1;
  return 0;
}
