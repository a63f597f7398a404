// A league of many boards over a month: 100, 300 and 1000 boards (the hub,
// node 1, and its members), 50 results a board spread over the 30 days of
// March 2026 (on the fake clock, so that every run does the same work
// whatever its date).
//
// Each member's daily event sends the day's results in one packet, at an
// hour of its own (node modulo 24); the bench writes those packets as the
// member's send writes them and the mailer puts them in the hub's inbound
// at once. The hub runs its event every hour: the door's own exchange
// (ExchangeLeaguePackets), its own results queued as its games end. After
// each run the mailer takes the bundles out of the members' boxes: member
// 2's into the inbound its daily event imports from (ImportLeaguePackets,
// at its hour), the others' are thrown away.
//
// Printed for each size, on /dev/shm and on the disk of the current
// directory:
//  - files handed to the mailers per board per day, each way: packets from
//    a member to the hub, bundles from the hub to a member (the most on any
//    day, and the mean), beside today's figure, where a game's end sends a
//    packet of its own and the hub forwards every packet to every other
//    member;
//  - the hub's month of runs, beside its limit measured in turns with it
//    (after each run: verifying the signatures that run verified and writing
//    the files it wrote, the same bytes, and nothing else), with the peak
//    memory of the hub's process and the syncs it made;
//  - member 2's month of imports, beside its limit measured in turns with it
//    (verifying the signatures the import verified), with its peak memory.
// The goals, for a thousand boards: each within twice its limit, in under
// 32 MB. On a disk the hub brings its bundles and record to disk before
// they count (a few syncs a run), so its limit is also given with its
// files synced once a run.
// `league_bench [boards [shm|disk]]` measures one size on one of them.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "league/League.h"
#include "league/LeagueBundle.h"
#include "platform/Clock.h"
#include "session/Session.h"
#include "term/Tasker.h"

// Every sync the door makes goes through these (the program is linked to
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
using Clock = std::chrono::steady_clock;

constexpr int ResultsPerBoard = 50;
constexpr int Days = 30;
constexpr int Member = 2;  // the member whose imports are measured

LeagueSecretKey KeyOf(int node) {
  LeagueSecretKey key;
  key.Seed.fill(uint8_t(node));
  key.Seed[1] = uint8_t(node >> 8);
  return key;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A result of board `node`: its day (1-30) and hour, and the result.
struct Game {
  int Day;
  int Hour;
  LeagueResult Result;
};

// Board `node`'s month: 50 games, one or two a day, at hours of its own.
std::vector<Game> MonthOf(int node) {
  std::vector<Game> games;
  for (int k = 0; k < ResultsPerBoard; ++k) {
    const int day = 1 + k * Days / ResultsPerBoard;
    const int hour = (node * 7 + k * 5) % 24;
    games.push_back({day, hour,
                     {"Player " + std::to_string(node) + "-" + std::to_string(k),
                      int32_t(1000 + (node * 7919 + k * 104729) % 90000),
                      {3, uint16_t(day), 2026},
                      0}});
  }
  return games;
}

// Milliseconds since 1970 of a moment of March 2026.
uint64_t MarchMs(int day, int hour) {
  return uint64_t(1772323200000) + uint64_t(day - 1) * 86400000 + uint64_t(hour) * 3600000;
}

// The whole league in `dir`: the hub's door directory and its mailer's
// directories (a box per member), member 2's door directory, and every
// member's packets of the month in "arrivals", a directory for each day and
// hour its event sends them.
struct League {
  fs::path Dir;
  int Boards = 0;
  // Today's figures: packets a board's games send a day, and copies the hub
  // forwards to a member a day.
  int NowOutMax = 0, NowInMax = 0;
  double NowOutMean = 0, NowInMean = 0;
};

fs::path Arrivals(const League& league, int day, int hour) {
  return league.Dir / "arrivals" / (std::to_string(day) + "-" + std::to_string(hour));
}

fs::path Box(const League& league, int node) {
  return league.Dir / "boxes" / ("node" + std::to_string(node));
}

void WriteBoard(const fs::path& door, int node, const std::string& boxes, const fs::path& in,
                const fs::path& bad, const std::string& roster) {
  fs::create_directories(door);
  Write(door / "TARVLEAG.CFG", "Node " + std::to_string(node) + "\r\nLeague 7\r\nInbound " +
                                   in.string() + "\r\nQuarantine " + bad.string() + "\r\n" + boxes);
  Write(door / "TARVLEAG.ROS", roster);
  Write(door / "TARVLEAG.KEY", EncodeLeagueKeyFile(KeyOf(node)));
  fs::permissions(door / "TARVLEAG.KEY", fs::perms(0600));
}

League Prepare(const fs::path& dir, int boards) {
  League league;
  league.Dir = dir;
  league.Boards = boards;
  fs::remove_all(dir);
  for (const char* sub : {"hub-in", "hub-bad", "m-in", "m-bad", "m-out", "limit"})
    fs::create_directories(dir / sub);
  LeagueRoster roster;
  roster.League = 7;
  for (int node = 1; node <= boards; ++node)
    roster.Boards.push_back(
        {node, PublicKeyOf(KeyOf(node)), "-", "Board number " + std::to_string(node)});
  const std::string rosterText = EncodeLeagueRoster(roster);
  std::string members;
  for (int node = 2; node <= boards; ++node) {
    fs::create_directories(Box(league, node));
    fs::create_directories(dir / "limit" / std::to_string(node));
    members += "Member " + std::to_string(node) + " " + Box(league, node).string() + "\r\n";
  }
  WriteBoard(dir / "hub", 1, members, dir / "hub-in", dir / "hub-bad", rosterText);
  WriteBoard(dir / "member", Member, "Outbound " + (dir / "m-out").string() + "\r\n",
             dir / "m-in", dir / "m-bad", rosterText);

  // Each member's daily packets, as its send makes them.
  std::vector<std::vector<int>> perDay(size_t(boards + 1), std::vector<int>(Days + 1, 0));
  for (int node = 1; node <= boards; ++node) {
    const std::vector<Game> month = MonthOf(node);
    for (const Game& game : month) ++perDay[size_t(node)][size_t(game.Day)];
    if (node == HubNode) continue;
    uint32_t sequence = 0;
    uint64_t follows = 0;
    for (int day = 1; day <= Days; ++day) {
      LeaguePacket packet{7, node, 0, {}, follows};
      const int hour = node % 24;
      for (const Game& game : month) {
        if (game.Day != day) continue;
        LeagueResult result = game.Result;
        result.Id = MarchMs(day, hour) + packet.Results.size();
        packet.Results.push_back(result);
      }
      if (packet.Results.empty()) continue;
      packet.Sequence = ++sequence;
      follows = packet.Results.back().Id;
      const fs::path arrivals = Arrivals(league, day, hour);
      fs::create_directories(arrivals);
      Write(arrivals / PacketFileName(node, sequence), SignedPacket(packet, KeyOf(node)));
    }
  }
  // Today: a packet a game, each forwarded to every other member.
  long out = 0, in = 0;
  for (int day = 1; day <= Days; ++day) {
    int all = 0;
    for (int node = 1; node <= boards; ++node) all += perDay[size_t(node)][size_t(day)];
    for (int node = 2; node <= boards; ++node) {
      const int sent = perDay[size_t(node)][size_t(day)];
      league.NowOutMax = std::max(league.NowOutMax, sent);
      league.NowInMax = std::max(league.NowInMax, all - sent);
      out += sent;
      in += all - sent;
    }
  }
  league.NowOutMean = double(out) / (boards - 1) / Days;
  league.NowInMean = double(in) / (boards - 1) / Days;
  return league;
}

// What a month's process reports to the bench.
struct Month {
  double Program = 0;  // seconds of the door's own work
  double Verify = 0;   // the limit: verifying the same signatures
  double Files = 0;    // the limit: writing the same files
  double Synced = 0;   // and syncing them once a run
  long Signatures = 0;
  long FilesWritten = 0;
  long Syncs = 0;
  long Runs = 0;
  long PeakKb = 0;
  int BundlesInMax = 0;  // bundles member 2's box got on one day
  double BundlesInMean = 0;
  int PacketsOutMax = 0;
  double PacketsOutMean = 0;
  bool Failed = false;
};

// Runs `body` in a process of its own (for its own peak memory), which
// fills in a Month.
Month InChild(const std::function<void(Month&)>& body) {
  int pipes[2];
  if (pipe(pipes) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipes[0]);
    Month month;
    body(month);
    if (write(pipes[1], &month, sizeof month) != sizeof month) std::_Exit(1);
    std::_Exit(0);
  }
  close(pipes[1]);
  Month month;
  if (read(pipes[0], &month, sizeof month) != sizeof month) month.Failed = true;
  close(pipes[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  month.PeakKb = usage.ru_maxrss;
  return month;
}

void AtDoor(const fs::path& door, const fs::path& log) {
  Tasker.ProgramDir = door.string() + "/";
  SetNameString(4, log.string());
}

// The signatures a packet's checks verify: its own, against its sender's
// key.
struct Signed {
  LeaguePublicKey Key;
  std::string Body;
  LeagueSignature Signature;
};

void AddPacket(std::vector<Signed>& out, std::string_view bytes) {
  ReadPacket read;
  std::string reason;
  if (!ParsePacket(bytes, read, reason)) std::exit(1);
  out.push_back({PublicKeyOf(KeyOf(read.Packet.Node)), std::string(read.Body), read.Signature});
}

double VerifyAll(const std::vector<Signed>& all) {
  const auto start = Clock::now();
  for (const Signed& s : all)
    if (!LeagueSignatureValid(s.Key, s.Body, s.Signature)) std::exit(1);
  return Seconds(Clock::now() - start);
}

// The hub's month, hour by hour, with the limit of each run measured after
// it; member 2's bundles kept by the day its event takes them.
void HubMonth(const League& league, Month& month) {
  UseFakeClock(true);
  AtDoor(league.Dir / "hub", league.Dir / "hub.log");
  const std::vector<Game> hubGames = MonthOf(HubNode);
  size_t hubGame = 0;
  std::vector<int> boxDay(size_t(league.Boards + 1), 0);
  long bundlesIn = 0;
  for (int day = 1; day <= Days; ++day) {
    std::fill(boxDay.begin(), boxDay.end(), 0);
    for (int hour = 0; hour < 24; ++hour) {
      // The members' packets of this hour arrive; the hub's own games end.
      std::vector<Signed> verified;
      const fs::path arriving = Arrivals(league, day, hour);
      if (fs::exists(arriving)) {
        for (const auto& entry : fs::directory_iterator(arriving)) {
          AddPacket(verified, ReadAll(entry.path()));
          fs::rename(entry.path(), league.Dir / "hub-in" / entry.path().filename());
        }
      }
      SetFakeDateTime({2026, 3, day, hour, 30, 0, 0});
      while (hubGame < hubGames.size() &&
             (hubGames[hubGame].Day < day ||
              (hubGames[hubGame].Day == day && hubGames[hubGame].Hour <= hour))) {
        std::string reason;
        QueueLeagueResult(hubGames[hubGame++].Result, reason);
      }
      const long syncsBefore = Syncs;
      const auto start = Clock::now();
      const LeagueExchange run = ExchangeLeaguePackets(LeagueSendWhen::Always);
      month.Program += Seconds(Clock::now() - start);
      month.Syncs += Syncs - syncsBefore;
      ++month.Runs;
      if (!run.Imported.Error.empty() || !run.Sent.Error.empty() || run.Imported.Quarantined != 0) {
        std::fprintf(stderr, "hub: %s%s\n", run.Imported.Error.c_str(), run.Sent.Error.c_str());
        month.Failed = true;
        return;
      }
      // The limit, in turn: the same signatures, the same files.
      month.Verify += VerifyAll(verified);
      month.Signatures += long(verified.size());
      std::map<std::string, std::string> bytesOf;
      std::vector<std::pair<int, std::string>> placed;
      for (int node = 2; node <= league.Boards; ++node) {
        for (const auto& entry : fs::directory_iterator(Box(league, node))) {
          const std::string name = entry.path().filename();
          if (!bytesOf.count(name)) bytesOf[name] = ReadAll(entry.path());
          placed.emplace_back(node, name);
        }
      }
      const auto limitStart = Clock::now();
      for (const auto& [node, name] : placed) {
        const std::string path =
            (league.Dir / "limit" / std::to_string(node) / name).string();
        FILE* file = std::fopen(path.c_str(), "wb");
        const std::string& bytes = bytesOf[name];
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
          std::exit(1);
        std::fclose(file);
      }
      month.Files += Seconds(Clock::now() - limitStart);
      month.FilesWritten += long(placed.size());
      // And made to last, as the hub's must (on a disk, the data and the
      // names; nothing on a tmpfs): one sync for all of them.
      const auto syncStart = Clock::now();
      const int limitDir = open((league.Dir / "limit").c_str(), O_RDONLY | O_DIRECTORY);
      if (limitDir < 0 || syscall(SYS_syncfs, limitDir) != 0) std::exit(1);
      close(limitDir);
      month.Synced += Seconds(Clock::now() - syncStart);
      // The mailers take the bundles: member 2's to the day its event
      // imports them (its event is at hour 2).
      const int importDay = hour < Member ? day : day + 1;
      for (const auto& [node, name] : placed) {
        fs::remove(league.Dir / "limit" / std::to_string(node) / name);
        const fs::path from = Box(league, node) / name;
        ++boxDay[size_t(node)];
        if (node != Member) {
          fs::remove(from);
          continue;
        }
        const fs::path to = league.Dir / "m-days" / std::to_string(importDay);
        fs::create_directories(to);
        fs::rename(from, to / name);
      }
    }
    for (int node = 2; node <= league.Boards; ++node) {
      month.BundlesInMax = std::max(month.BundlesInMax, boxDay[size_t(node)]);
      bundlesIn += boxDay[size_t(node)];
    }
  }
  month.BundlesInMean = double(bundlesIn) / (league.Boards - 1) / Days;
}

// Member 2's month of daily imports, each followed by its limit.
void MemberMonth(const League& league, Month& month) {
  UseFakeClock(true);
  AtDoor(league.Dir / "member", league.Dir / "member.log");
  for (int day = 1; day <= Days + 1; ++day) {
    const fs::path arrived = league.Dir / "m-days" / std::to_string(day);
    if (!fs::exists(arrived)) continue;
    // What the import verifies: each bundle's hub signature, and the
    // packets of the other boards inside.
    std::vector<Signed> verified;
    for (const auto& entry : fs::directory_iterator(arrived)) {
      const std::string bytes = ReadAll(entry.path());
      std::string_view body;
      LeagueSignature signature{};
      ReadBundle bundle;
      std::string reason;
      if (!SplitSignature(bytes, body, signature, reason) ||
          !ParseBundleBody(body, bundle, reason))
        std::exit(1);
      verified.push_back({PublicKeyOf(KeyOf(HubNode)), std::string(body), signature});
      for (const BundledPacket& packet : bundle.Packets)
        if (packet.Name.substr(0, 2) != PacketFileName(Member, 1).substr(0, 2))
          AddPacket(verified, packet.Bytes);
      fs::rename(entry.path(), league.Dir / "m-in" / entry.path().filename());
    }
    SetFakeDateTime({2026, 3, std::min(day, Days), Member, 0, 0, 0});
    const auto start = Clock::now();
    const LeagueImportCounts counts = ImportLeaguePackets();
    month.Program += Seconds(Clock::now() - start);
    ++month.Runs;
    if (!counts.Error.empty() || counts.Quarantined != 0) {
      std::fprintf(stderr, "member: %s\n", counts.Error.c_str());
      month.Failed = true;
      return;
    }
    month.Verify += VerifyAll(verified);
    month.Signatures += long(verified.size());
  }
}

std::string Megabytes(long kb) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", double(kb) / 1024);
  return text;
}

bool Measure(const fs::path& dir, int boards) {
  // Made in a process of its own, so that none of its memory is the
  // measured processes' (they are forked from this one).
  League league;
  const Month made = InChild([&](Month& month) {
    league = Prepare(dir, boards);
    month.BundlesInMax = league.NowInMax;
    month.PacketsOutMax = league.NowOutMax;
    month.BundlesInMean = league.NowInMean;
    month.PacketsOutMean = league.NowOutMean;
  });
  if (made.Failed) return false;
  league.Dir = dir;
  league.Boards = boards;
  league.NowInMax = made.BundlesInMax;
  league.NowOutMax = made.PacketsOutMax;
  league.NowInMean = made.BundlesInMean;
  league.NowOutMean = made.PacketsOutMean;
  const Month hub = InChild([&](Month& month) { HubMonth(league, month); });
  if (hub.Failed) return false;
  const Month member = InChild([&](Month& month) { MemberMonth(league, month); });
  if (member.Failed) return false;
  // Member 2 sends a packet on each day it has results.
  int daysWithResults = 0;
  for (int day = 1; day <= Days; ++day)
    for (const Game& game : MonthOf(Member))
      if (game.Day == day) {
        ++daysWithResults;
        break;
      }
  std::printf("\n%d boards:\n", boards);
  std::printf("  files per board per day            now (max, mean)    a packet per game\n");
  std::printf("    member to hub (packets)        %6d %8.2f      %6d %8.2f\n", 1,
              double(daysWithResults) / Days, league.NowOutMax, league.NowOutMean);
  std::printf("    hub to member (bundles)        %6d %8.2f      %6d %8.2f\n", hub.BundlesInMax,
              hub.BundlesInMean, league.NowInMax, league.NowInMean);
  // The goals are a thousand boards'.
  const char* ratioGoal = boards >= 1000 ? " (goal at most 2)" : "";
  const char* peakGoal = boards >= 1000 ? " (goal under 32 MB)" : "";
  const double hubLimit = hub.Verify + hub.Files;
  std::printf("  the hub's month: %ld runs in %.2f s (%ld syncs); limit %.2f s (%ld signatures "
              "verified in %.2f s, %ld files written in %.2f s), ratio %.2f%s; with a sync a run "
              "for the files %.2f s, ratio %.2f; peak %s%s\n",
              hub.Runs, hub.Program, hub.Syncs, hubLimit, hub.Signatures, hub.Verify,
              hub.FilesWritten, hub.Files, hub.Program / hubLimit, ratioGoal,
              hubLimit + hub.Synced, hub.Program / (hubLimit + hub.Synced),
              Megabytes(hub.PeakKb).c_str(), peakGoal);
  std::printf("  member %d's month: %ld imports in %.2f s; limit %.2f s (%ld signatures "
              "verified); ratio %.2f%s; peak %s%s\n",
              Member, member.Runs, member.Program, member.Verify, member.Signatures,
              member.Program / member.Verify, ratioGoal, Megabytes(member.PeakKb).c_str(),
              peakGoal);
  std::fflush(stdout);
  fs::remove_all(dir);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!LeagueCryptoReady()) return 1;
  // league_bench [boards [shm|disk]]: one size, on one file system.
  std::vector<int> sizes = {100, 300, 1000};
  if (argc > 1) sizes = {std::atoi(argv[1])};
  std::vector<fs::path> bases = {fs::path("/dev/shm"), fs::current_path()};
  if (argc > 2) bases = {std::string(argv[2]) == "shm" ? bases[0] : bases[1]};
  const std::string scratch = "tarv_league_bench_" + std::to_string(getpid());
  std::printf("A month of a league, %d results a board, the hub's event hourly, the members' "
              "daily\n",
              ResultsPerBoard);
  for (const fs::path& base : bases) {
    std::printf("\nOn %s:\n", base.c_str());
    for (const int boards : sizes)
      if (!Measure(base / scratch, boards)) return 1;
  }
  return 0;
}
