// What the league tests share: a board's door directory with its mailer
// directories in a temporary directory of the test's own, the settings and
// the roster of a small league (hub 1, members 2-4) with a known key per
// node, packets made and signed as boards make them, and the fake clock on
// a date of the test's choosing.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "league/League.h"
#include "league/LeagueBundle.h"
#include "league/LeagueText.h"
#include "platform/Clock.h"
#include "session/Session.h"
#include "term/Tasker.h"
#include "tests/support/TestFiles.h"

namespace tarv::test {

// Node `node`'s key, the same in every run (its seed is the node number
// repeated), so that no test waits for the system's random numbers.
inline LeagueSecretKey KeyOf(int node) {
  LeagueSecretKey key;
  key.Seed.fill(uint8_t(node));
  return key;
}

inline const HofDate March10{3, 10, 2026};

inline LeagueResult Result(const std::string& name, int32_t amount, HofDate date = March10) {
  return {name, amount, date};
}

// A packet of `node` signed by `signer`'s key (the node's own by default).
inline std::string PacketOf(int node, uint32_t sequence, const std::vector<LeagueResult>& results,
                            int league = 7, int signer = 0) {
  return SignedPacket({league, node, sequence, results}, KeyOf(signer == 0 ? node : signer));
}

// A result with its identity, as a board queues it now.
inline LeagueResult IdResult(uint64_t id, const std::string& name, int32_t amount,
                             HofDate date = March10) {
  return {name, amount, date, id};
}

// A packet of the second version (results with identities, following the
// result `follows`) of `node`, signed by `signer`'s key (the node's own by
// default).
inline std::string IdPacketOf(int node, uint32_t sequence, uint64_t follows,
                              const std::vector<LeagueResult>& results, int signer = 0) {
  return SignedPacket({7, node, sequence, results, follows}, KeyOf(signer == 0 ? node : signer));
}

// A bundle of the hub's holding `packets` (each named after its sender and
// sequence), signed by `signer`'s key (the hub's by default).
inline std::string BundleOf(uint64_t number, const std::vector<std::string>& packets,
                            int league = 7, int signer = 1) {
  std::string body = BundleHead(league, number);
  for (const std::string& packet : packets) {
    ReadPacket read;
    std::string reason;
    EXPECT_TRUE(ParsePacket(packet, read, reason)) << reason;
    body += BundleEntry(PacketFileName(read.Packet.Node, read.Packet.Sequence), packet);
  }
  return SignedBundle(body, KeyOf(signer));
}

inline std::string RosterText(const std::vector<int>& nodes, int league = 7) {
  LeagueRoster roster;
  roster.League = league;
  for (int node : nodes)
    roster.Boards.push_back({node, PublicKeyOf(KeyOf(node)), "99:99/" + std::to_string(node),
                             "Board " + std::to_string(node)});
  return EncodeLeagueRoster(roster);
}

// A board of league 7 in Dir: the door directory Dir/door, the mailer's
// inbound Dir/in, outbound Dir/out (on the hub: Dir/box2 ... Dir/box4),
// quarantine Dir/bad, the error log Dir/DVK.LOG.
class LeagueDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = MakeTempDir("tarv_lg_");
    ASSERT_FALSE(Dir.empty());
    for (const char* sub : {"door", "in", "out", "bad", "box2", "box3", "box4"})
      std::filesystem::create_directory(Dir / sub);
    Tasker.ProgramDir = (Dir / "door").string() + "/";
    SetNameString(4, (Dir / "DVK.LOG").string());
    UseFakeClock(true);
    SetDate(March10);
    // The league's score files beside its bulletin, as a sysop turns them on.
    setenv("DVKSCOREFILES", "ANS,JSON", 1);
  }
  void TearDown() override {
    unsetenv("DVKSCOREFILES");
    UseFakeClock(false);
    ResetNameTable();
    Tasker.ProgramDir.clear();
    DoorSession.BulletinPath.clear();  // a test's session may have set it into Dir
    std::error_code ignored;
    std::filesystem::remove_all(Dir, ignored);
  }

  // Noon of `date`.
  static void SetDate(HofDate date) { SetFakeDateTime({date.Year, date.Month, date.Day, 12}); }

  // This board is `node` (1: the hub, with boxes for members 2-4), with
  // the roster of nodes 1-4 and its own secret key.
  void Join(int node) {
    std::string settings = "; this board\r\nNode " + std::to_string(node) +
                           "\r\nLeague 7\r\nInbound " + (Dir / "in").string() +
                           "\r\nQuarantine " + (Dir / "bad").string() + "\r\n";
    if (node == 1) {
      for (int member = 2; member <= 4; ++member)
        settings += "Member " + std::to_string(member) + " " +
                    (Dir / ("box" + std::to_string(member))).string() + "\r\n";
    } else {
      settings += "Outbound " + (Dir / "out").string() + "\r\n";
    }
    WriteBytes(Door("TARVLEAG.CFG"), settings);
    WriteBytes(Door("TARVLEAG.ROS"), RosterText({1, 2, 3, 4}));
    WriteKey(node);
  }

  // Node `node`'s secret key as this board's, its owner's alone.
  void WriteKey(int node) const {
    WriteBytes(Door("TARVLEAG.KEY"), EncodeLeagueKeyFile(KeyOf(node)));
    std::filesystem::permissions(Door("TARVLEAG.KEY"), std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_write);
  }

  std::filesystem::path Door(const std::string& name) const { return Dir / "door" / name; }
  std::filesystem::path In(const std::string& name) const { return Dir / "in" / name; }

  // The files of a directory below Dir, by name.
  std::vector<std::string> Files(const std::string& sub) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Dir / sub))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  LeagueRecord Record() const {
    const LeagueRecordLoad load = LoadLeagueRecord();
    EXPECT_TRUE(load.Ok) << load.Reason;
    return load.Record;
  }

  std::string Log() const { return ReadBytes(Dir / "DVK.LOG"); }

  std::filesystem::path Dir;
};

}  // namespace tarv::test
