// The league's files at work: a board in no league touches nothing; bad
// packets are quarantined with their reasons while good ones in the same
// batch are taken; the hub forwards; a board sends its own results and
// enters them in its own record; a send or an import stopped half-way is
// finished without counting anything twice, also when killed at random.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "platform/Exit.h"
#include "league/LeagueEvent.h"
#include "platform/Files.h"
#include "tests/league_fixture.h"

namespace tarv {
namespace {

using test::KeyOf;
using test::March10;
using test::PacketOf;
using test::ReadBytes;
using test::Result;
using test::WriteBytes;
namespace fs = std::filesystem;

using LeagueFiles = test::LeagueDirTest;

// This month's list as (amount, board name, player name) lines.
std::vector<std::string> ListLines(const LeagueRecord& record) {
  std::vector<std::string> lines;
  for (int place = 1; place <= HofListPlaces; ++place) {
    const HallOfFameEntry& entry = record.Standings.At(place);
    if (entry.Amount > 0)
      lines.push_back(std::to_string(entry.Amount) + " " + record.BoardOf(place) + "|" +
                      EntryName(entry));
  }
  return lines;
}

TEST_F(LeagueFiles, ABoardInNoLeagueDoesNothingAndCreatesNoFile) {
  std::string reason;
  EXPECT_FALSE(LeagueConfigured());
  EXPECT_FALSE(QueueLeagueResult(Result("Ann", 500), reason));
  const LeagueSendCounts sent = SendPendingLeagueResults();
  EXPECT_EQ(sent.Packets, 0);
  EXPECT_EQ(sent.Error, "");
  const LeagueImportCounts taken = ImportLeaguePackets();
  EXPECT_EQ(taken.Taken + taken.Quarantined + taken.Deferred, 0);
  EXPECT_EQ(taken.Error, "");
  EXPECT_FALSE(LoadLeagueRecord().Ok);
  EXPECT_TRUE(Files("door").empty());
  EXPECT_FALSE(fs::exists(Dir / "DVK.LOG"));
}

TEST_F(LeagueFiles, BadPacketsAreQuarantinedWithTheirReasonsAndGoodOnesStillTaken) {
  Join(2);
  // Node 3's first packet, taken before this batch.
  const std::string first = PacketOf(3, 1, {Result("Early", 100)});
  WriteBytes(In("03000001.TLP"), first);
  ASSERT_EQ(ImportLeaguePackets().Taken, 1);
  const std::string recordBefore = ReadBytes(Door("TARVLEAG.HOF"));

  std::string forged = PacketOf(3, 2, {Result("Cheat", 99999)});
  forged[forged.size() - 5] = forged[forged.size() - 5] == '0' ? '1' : '0';
  const std::string whole = PacketOf(3, 3, {Result("Cut", 5000)});
  struct Bad {
    std::string Name;
    std::string Bytes;
    std::string Reason;
    std::string QuarantinedAs;
  };
  const std::vector<Bad> bad = {
      {"03000002.TLP", forged, "its signature does not verify with node 3's key", "03000002.TLP"},
      {"09000001.TLP", PacketOf(9, 1, {Result("Stranger", 7000)}),
       "its sender, node 9, is not in the roster", "09000001.TLP"},
      {"03000004.TLP", PacketOf(3, 4, {Result("Elsewhere", 7000)}, 8),
       "it is for league 8, this board is in league 7", "03000004.TLP"},
      {"03000001.TLP", first, "sequence 1 of node 3 was taken before", "03000001.TLP"},
      {"03000003.TLP", whole.substr(0, whole.size() / 2),
       "cut short: it does not end with its Signature line", "03000003.TLP"},
      {"03000005.TLP", PacketOf(3, 5, {Result("Big", 7000)}) + std::string(PacketSizeLimit, ' '),
       "it is larger than 20480 bytes", "03000005.TLP"},
      {"garbage.tlp", "\x7f" "ELF\x02\x01\x01 and other bytes\n",
       "not a league packet (its first line is not \"TARVOLINE LEAGUE PACKET 2\" or \"TARVOLINE "
       "LEAGUE PACKET 1\")",
       "garbage.tlp"},
      {"..\\..\\TARV.TLP", PacketOf(3, 6, {Result("Sneaky", 7000)}),
       "the file name has a path in it", "_.._.._TARV.TLP"},
      {"03000007.TLP", PacketOf(3, 7, {Result("Borrowed", 7000)}, 7, 4),
       "it names node 3 as its sender but is signed by node 4's key", "03000007.TLP"},
      {"02000001.TLP", PacketOf(2, 1, {Result("Echo", 7000)}),
       "it names this board itself as its sender", "02000001.TLP"},
      {"03000008.TLP", PacketOf(3, 8, {Result("Seer", 7000, {3, 12, 2026})}),
       "result 1 is dated 2026-03-12, after tomorrow", "03000008.TLP"},
  };
  for (const Bad& b : bad) WriteBytes(In(b.Name), b.Bytes);
  // Two good packets among them (one as this door writes them, one as
  // doors before it did), and a file of the mailer's that is none of the
  // league's business.
  WriteBytes(In("03000009.TLP"), test::IdPacketOf(3, 9, 0, {test::IdResult(77, "Good Three", 4000)}));
  WriteBytes(In("04000001.tlp"), PacketOf(4, 1, {Result("Good Four", 3000, {3, 11, 2026})}));
  WriteBytes(In("00A1B2C3.PKT"), "netmail");

  const LeagueImportCounts counts = ImportLeaguePackets();
  EXPECT_EQ(counts.Error, "");
  EXPECT_EQ(counts.Taken, 2);
  EXPECT_EQ(counts.Results, 2);
  EXPECT_EQ(counts.Quarantined, int(bad.size()));
  EXPECT_EQ(Files("in"), std::vector<std::string>{"00A1B2C3.PKT"});

  // Nothing deleted unread: each bad packet is in quarantine as it came,
  // and the log names it with its reason.
  const std::string log = Log();
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.Reason);
    EXPECT_EQ(ReadBytes(Dir / "bad" / b.QuarantinedAs), b.Bytes);
    EXPECT_NE(log.find("League packet set aside at 12:0:0  3/10/2026.\r\n" +
                       (Dir / "in").string() + "/" + b.Name + " moved to " +
                       (Dir / "bad" / b.QuarantinedAs).string() + ": " + b.Reason + "\r\n\r\n"),
              std::string::npos);
  }
  EXPECT_EQ(Files("bad").size(), bad.size());

  // The record holds the good packets alone, beside what it had.
  LeagueRecord before;
  std::string reason;
  ASSERT_TRUE(DecodeLeagueRecord(recordBefore, March10, before, reason));
  EXPECT_EQ(ListLines(before), std::vector<std::string>{"100 Board 3|Early"});
  EXPECT_EQ(ListLines(Record()), (std::vector<std::string>{"4000 Board 3|Good Three",
                                                          "3000 Board 4|Good Four",
                                                          "100 Board 3|Early"}));
  EXPECT_TRUE(Record().Taken.empty());

  // A second copy of a packet quarantined already lands beside the first.
  WriteBytes(In("03000002.TLP"), forged);
  EXPECT_EQ(ImportLeaguePackets().Quarantined, 1);
  EXPECT_EQ(ReadBytes(Dir / "bad" / "03000002.TLP-1"), forged);
}

TEST_F(LeagueFiles, TheHubForwardsWhatItTakesInOneBundleAMemberWithNewsInIt) {
  Join(1);
  const std::string fromTwo = PacketOf(2, 1, {Result("Two", 500)});
  const std::string fromThree = test::IdPacketOf(3, 1, 0, {test::IdResult(30, "Three", 700)});
  WriteBytes(In("02000001.TLP"), fromTwo);
  // A copy the mailer renamed on arrival goes out under the packet's name.
  WriteBytes(In("03000001.TLP.1"), fromThree);
  const LeagueImportCounts counts = ImportLeaguePackets();
  EXPECT_EQ(counts.Error, "");
  EXPECT_EQ(counts.Taken, 2);
  EXPECT_EQ(counts.Forwarded, 2);
  EXPECT_EQ(counts.BundleFiles, 3);
  // One file per member, the same for all: both packets byte for byte,
  // under the hub's signature.
  const std::string bundle = test::BundleOf(1, {fromTwo, fromThree});
  for (const char* box : {"box2", "box3", "box4"}) {
    EXPECT_EQ(Files(box), std::vector<std::string>{"00000001.TLB"}) << box;
    EXPECT_EQ(ReadBytes(Dir / box / "00000001.TLB"), bundle) << box;
  }
  EXPECT_TRUE(Files("in").empty());
  EXPECT_EQ(ListLines(Record()),
            (std::vector<std::string>{"700 Board 3|Three", "500 Board 2|Two"}));
  EXPECT_EQ(Record().NextBundle, 2u);

  // A member whose own packets are all a bundle holds gets none of it; a
  // bad packet is not forwarded; nothing new, no bundle.
  WriteBytes(In("02000002.TLP"), PacketOf(2, 2, {Result("Two again", 900)}));
  WriteBytes(In("09000001.TLP"), PacketOf(9, 1, {Result("Stranger", 1)}));
  const LeagueImportCounts again = ImportLeaguePackets();
  EXPECT_EQ(again.Forwarded, 1);
  EXPECT_EQ(again.BundleFiles, 2);
  EXPECT_EQ(again.Quarantined, 1);
  EXPECT_EQ(Files("box2"), std::vector<std::string>{"00000001.TLB"});
  EXPECT_EQ(Files("box4"), (std::vector<std::string>{"00000001.TLB", "00000002.TLB"}));
  EXPECT_EQ(ImportLeaguePackets().BundleFiles, 0);
  EXPECT_EQ(Files("box4"), (std::vector<std::string>{"00000001.TLB", "00000002.TLB"}));

  // A box that is gone stops the run before anything of it counts.
  fs::remove_all(Dir / "box3");
  WriteBytes(In("02000003.TLP"), PacketOf(2, 3, {Result("Two thrice", 950)}));
  const LeagueImportCounts stopped = ImportLeaguePackets();
  EXPECT_EQ(stopped.Error, "Outbound directory " + (Dir / "box3").string() + ": no such directory");
  EXPECT_EQ(Files("in"), std::vector<std::string>{"02000003.TLP"});
  fs::create_directory(Dir / "box3");
  EXPECT_EQ(ImportLeaguePackets().BundleFiles, 2);
  EXPECT_EQ(Files("box3"), std::vector<std::string>{"00000003.TLB"});
}

TEST_F(LeagueFiles, PacketsBeyondABundlesSizeLimitGoInASecondBundleNoneLeftOut) {
  Join(1);
  // Ninety packets of two hundred results each, about 13 KB a packet: more
  // than a bundle holds.
  std::vector<std::string> packets;
  for (uint32_t sequence = 1; sequence <= 90; ++sequence) {
    std::vector<LeagueResult> results;
    for (uint64_t i = 0; i < PacketResultLimit; ++i)
      results.push_back(test::IdResult(sequence * 1000 + i, std::string(40, 'n'), 1, {1, 5, 2026}));
    packets.push_back(test::IdPacketOf(2, sequence, (sequence - 1) * 1000 + 199, results));
    WriteBytes(In(PacketFileName(2, sequence)), packets.back());
  }
  const LeagueImportCounts counts = ImportLeaguePackets();
  EXPECT_EQ(counts.Error, "");
  EXPECT_EQ(counts.Forwarded, 90);
  ASSERT_EQ(Files("box3"), (std::vector<std::string>{"00000001.TLB", "00000002.TLB"}));
  EXPECT_TRUE(Files("box2").empty());
  size_t next = 0;
  for (const std::string& name : Files("box3")) {
    const std::string bytes = ReadBytes(Dir / "box3" / name);
    EXPECT_LE(bytes.size(), BundleSizeLimit);
    std::string_view body;
    LeagueSignature signature{};
    ReadBundle bundle;
    std::string reason;
    ASSERT_TRUE(SplitSignature(bytes, body, signature, reason) &&
                ParseBundleBody(body, bundle, reason))
        << reason;
    for (const BundledPacket& packet : bundle.Packets) {
      ASSERT_LT(next, packets.size());
      EXPECT_EQ(packet.Bytes, packets[next++]);
    }
  }
  EXPECT_EQ(next, packets.size());
}

TEST_F(LeagueFiles, ABoardSendsItsResultsSignedAndEntersThemInItsOwnRecord) {
  Join(2);
  std::string reason;
  ASSERT_TRUE(QueueLeagueResult(Result("Ann\x1b[2J", 500), reason)) << reason;
  ASSERT_TRUE(QueueLeagueResult(Result(std::string(45, 'B'), 800), reason));
  EXPECT_FALSE(QueueLeagueResult(Result("Nobody", 0), reason));
  EXPECT_EQ(reason, "a result of 0 enters no Hall of Fame");
  EXPECT_FALSE(QueueLeagueResult(Result("Undated", 5, {0, 0, 0}), reason));
  EXPECT_EQ(reason, "the result's date 0000-00-00 is no day from 1980 to 2999");
  // Queued, each is in the board's own record at once, under the identity
  // it got: the time it was queued (noon of March 10th), or one more.
  EXPECT_EQ(ListLines(Record()), (std::vector<std::string>{"800 Board 2|" + std::string(40, 'B'),
                                                          "500 Board 2|Ann?[2J"}));
  EXPECT_TRUE(Files("out").empty());
  LeagueSendCounts sent = SendPendingLeagueResults();
  EXPECT_EQ(sent.Error, "");
  EXPECT_EQ(sent.Packets, 1);
  EXPECT_EQ(sent.Results, 2);
  ASSERT_EQ(Files("out"), std::vector<std::string>{"02000001.TLP"});
  // Signed by this board; control bytes never travel.
  EXPECT_EQ(ReadBytes(Dir / "out" / "02000001.TLP"),
            test::IdPacketOf(2, 1, 0,
                             {test::IdResult(1773144000000, "Ann?[2J", 500),
                              test::IdResult(1773144000001, std::string(40, 'B'), 800)}));
  EXPECT_EQ(ListLines(Record()), (std::vector<std::string>{"800 Board 2|" + std::string(40, 'B'),
                                                          "500 Board 2|Ann?[2J"}));
  EXPECT_EQ(ReadBytes(Door("TARVLEAG.OUT")),
            "TARVOLINE LEAGUE OUTBOX 2\r\nNext 2\r\nFollows 1773144000001\r\n");

  // Nothing queued: nothing sent. More than a packet holds, in an outgoing
  // state as doors before this one left it: two packets, each result with
  // an identity of its own, the second packet following the first.
  EXPECT_EQ(SendPendingLeagueResults().Packets, 0);
  std::string queued = "TARVOLINE LEAGUE OUTBOX 1\r\nNext 2\r\n";
  for (int i = 0; i < 250; ++i) queued += "Result 2026-03-10 " + std::to_string(1 + i) + " P\r\n";
  WriteBytes(Door("TARVLEAG.OUT"), queued);
  sent = SendPendingLeagueResults();
  EXPECT_EQ(sent.Packets, 2);
  EXPECT_EQ(sent.Results, 250);
  EXPECT_EQ(Files("out"), (std::vector<std::string>{"02000001.TLP", "02000002.TLP", "02000003.TLP"}));
  EXPECT_EQ(Record().Seen.at(2).Floor, 3u);
  ReadPacket read;
  const std::string third = ReadBytes(Dir / "out" / "02000003.TLP");
  ASSERT_TRUE(ParsePacket(third, read, reason)) << reason;
  ASSERT_EQ(read.Packet.Results.size(), 50u);
  EXPECT_EQ(read.Packet.Follows, read.Packet.Results.front().Id - 1);
  // The clock stood still: the identities go on from the highest this
  // board's record took.
  EXPECT_EQ(read.Packet.Results.back().Id, 1773144000001u + 250);

  // The hub's own packet goes to every member's box, in a bundle.
  Join(1);
  ASSERT_TRUE(QueueLeagueResult(Result("Hub player", 50), reason));
  EXPECT_EQ(SendPendingLeagueResults().Packets, 1);
  for (const char* box : {"box2", "box3", "box4"})
    EXPECT_EQ(Files(box), std::vector<std::string>{"00000001.TLB"}) << box;
  EXPECT_NE(ReadBytes(Dir / "box3" / "00000001.TLB").find("\r\nPacket 01000004.TLP "),
            std::string::npos);
}

TEST_F(LeagueFiles, ASendThatCannotPlaceItsPacketKeepsTheResultsForLater) {
  Join(2);
  std::string reason;
  ASSERT_TRUE(QueueLeagueResult(Result("Ann", 500), reason));
  fs::remove_all(Dir / "out");
  EXPECT_EQ(SendPendingLeagueResults().Error,
            "Outbound directory " + (Dir / "out").string() + ": no such directory");
  fs::create_directory(Dir / "out");
  WriteKey(3);
  EXPECT_EQ(SendPendingLeagueResults().Error,
            Door("TARVLEAG.KEY").string() + " is not the key the roster gives node 2");
  EXPECT_TRUE(Files("out").empty());
  WriteKey(2);
  const LeagueSendCounts sent = SendPendingLeagueResults();
  EXPECT_EQ(sent.Error, "");
  EXPECT_EQ(sent.Results, 1);
}

TEST_F(LeagueFiles, AnOutgoingStateLostOrPutBackFromABackupNeverReusesASequenceNorCountsTwice) {
  // Three packets sent; then the outgoing state is deleted, or put back as
  // it was while the first result waited. The next packet follows the
  // highest sequence the board's own record has taken (the log says the
  // state was behind), its new result takes an identity none had before,
  // and a result sent again from the old state counts once where it goes.
  struct Loss {
    const char* What;
    bool Deleted;
  };
  for (const Loss& loss : {Loss{"deleted", true}, Loss{"put back", false}}) {
    SCOPED_TRACE(loss.What);
    Join(2);
    for (const char* old : {"DVK.LOG", "door/TARVLEAG.OUT", "door/TARVLEAG.HOF"})
      fs::remove(Dir / old);
    for (const std::string& sent : Files("out")) fs::remove(Dir / "out" / sent);
    std::string reason, backup;
    for (int32_t amount : {100, 200, 300}) {
      ASSERT_TRUE(QueueLeagueResult(Result("Ann", amount), reason)) << reason;
      if (backup.empty()) backup = ReadBytes(Door("TARVLEAG.OUT"));
      ASSERT_EQ(SendPendingLeagueResults().Packets, 1);
    }
    if (loss.Deleted) {
      fs::remove(Door("TARVLEAG.OUT"));
    } else {
      WriteBytes(Door("TARVLEAG.OUT"), backup);
    }
    ASSERT_TRUE(QueueLeagueResult(Result("Bob", 400), reason)) << reason;
    EXPECT_EQ(SendPendingLeagueResults().Error, "");
    std::vector<LeagueResult> again = {test::IdResult(1773144000003, "Bob", 400)};
    if (!loss.Deleted) again.insert(again.begin(), test::IdResult(1773144000000, "Ann", 100));
    EXPECT_EQ(ReadBytes(Dir / "out" / "02000004.TLP"), test::IdPacketOf(2, 4, 0, again));
    EXPECT_EQ(ReadBytes(Door("TARVLEAG.OUT")),
              "TARVOLINE LEAGUE OUTBOX 2\r\nNext 5\r\nFollows 1773144000003\r\n");
    EXPECT_NE(Log().find("League sequence moved on at 12:0:0  3/10/2026.\r\n" +
                         Door("TARVLEAG.OUT").string() +
                         " gives 1 as the next packet's sequence, but the league record has taken "
                         "this board's packets up to 3: the next packet is 4\r\n"),
              std::string::npos)
        << Log();
    // Once caught up, nothing more is said.
    ASSERT_TRUE(QueueLeagueResult(Result("Cy", 500), reason));
    fs::remove(Dir / "DVK.LOG");
    EXPECT_EQ(SendPendingLeagueResults().Packets, 1);
    EXPECT_TRUE(fs::exists(Dir / "out" / "02000005.TLP"));
    EXPECT_FALSE(fs::exists(Dir / "DVK.LOG"));

    // Another board takes the five packets: every result once.
    Join(3);
    fs::remove(Door("TARVLEAG.HOF"));
    for (const std::string& sent : Files("out")) fs::rename(Dir / "out" / sent, In(sent));
    const LeagueImportCounts taken = ImportLeaguePackets();
    EXPECT_EQ(taken.Taken, 5);
    EXPECT_EQ(taken.Results, 5);
    EXPECT_EQ(taken.Duplicates, loss.Deleted ? 0 : 1);
    EXPECT_EQ(ListLines(Record()),
              (std::vector<std::string>{"500 Board 2|Cy", "400 Board 2|Bob", "300 Board 2|Ann",
                                        "200 Board 2|Ann", "100 Board 2|Ann"}));
  }
}

TEST_F(LeagueFiles, AResultTheQueueCannotTakeWaitsPendingAndLeavesWithTheNextSendOnce) {
  Join(2);
  std::string reason;
  // The queue's lock held past a short wait: the result is set pending.
  {
    FileHandle other;
    ASSERT_EQ(OpenFile(Door("TARVLEAG.OLK").string(), OpenHow::Create, LockKind::Exclusive, other),
              0);
    const int64_t before = NowMs();
    ASSERT_TRUE(QueueLeagueResult(Result("Ann", 500), reason, LeagueShortWaitMs));
    EXPECT_EQ(NowMs() - before, LeagueShortWaitMs);
    EXPECT_EQ(reason, Door("TARVLEAG.OLK").string() +
                          ": still locked by another process after 1 s; the result waits in " +
                          Door("TARVLEAG.PND").string() + " for the next send");
    EXPECT_EQ(SendPendingLeagueResults(0).Error,
              Door("TARVLEAG.OLK").string() + ": locked by another process");
    CloseFile(other);
  }
  // A damaged outgoing state cannot take one either.
  WriteBytes(Door("TARVLEAG.OUT"), "TARVOLINE LEAGUE OUTBOX 1\r\nNext x\r\n");
  ASSERT_TRUE(QueueLeagueResult(Result("Bob", 400), reason));
  EXPECT_EQ(ReadBytes(Door("TARVLEAG.PND")),
            "TARVOLINE LEAGUE PENDING 1\r\nBatch 1\r\nResult 2026-03-10 500 Ann\r\n"
            "Result 2026-03-10 400 Bob\r\n");
  fs::remove(Door("TARVLEAG.OUT"));
  LeagueSendCounts sent = SendPendingLeagueResults();
  EXPECT_EQ(sent.Error, "");
  EXPECT_EQ(sent.Results, 2);
  EXPECT_FALSE(fs::exists(Door("TARVLEAG.PND")));
  // They got their identities as they joined the queue, a second after the
  // first was set pending.
  EXPECT_EQ(ReadBytes(Door("TARVLEAG.OUT")),
            "TARVOLINE LEAGUE OUTBOX 2\r\nNext 2\r\nFollows 1773144001001\r\nPending 1\r\n");

  // A send killed after it queued a batch, before it removed the file: the
  // batch is not queued again, and a result set pending then starts the
  // next batch.
  WriteBytes(Door("TARVLEAG.PND"),
             "TARVOLINE LEAGUE PENDING 1\r\nBatch 1\r\nResult 2026-03-10 500 Ann\r\n");
  {
    FileHandle other;
    ASSERT_EQ(OpenFile(Door("TARVLEAG.OLK").string(), OpenHow::Create, LockKind::Exclusive, other),
              0);
    ASSERT_TRUE(QueueLeagueResult(Result("Cy", 300), reason, 0));
    CloseFile(other);
  }
  EXPECT_EQ(ReadBytes(Door("TARVLEAG.PND")),
            "TARVOLINE LEAGUE PENDING 1\r\nBatch 2\r\nResult 2026-03-10 300 Cy\r\n");
  sent = SendPendingLeagueResults();
  EXPECT_EQ(sent.Results, 1);
  EXPECT_EQ(ReadBytes(Dir / "out" / "02000002.TLP"),
            test::IdPacketOf(2, 2, 1773144001001, {test::IdResult(1773144001002, "Cy", 300)}));
  EXPECT_EQ(SendPendingLeagueResults().Results, 0);
}

TEST_F(LeagueFiles, ASecretKeyOthersMayUseIsRefusedUnread) {
  Join(2);
  std::string reason;
  ASSERT_TRUE(QueueLeagueResult(Result("Ann", 500), reason));
  const std::string key = Door("TARVLEAG.KEY").string();
  struct Case {
    unsigned Mode;
    bool OthersOwn;
    std::string Refusal;
  };
  const std::vector<Case> cases = {
      {0644, false,
       key + ": its mode 0644 lets other users use it; the secret key must be its owner's alone "
             "(chmod 600 " + key + ")"},
      {0620, false,
       key + ": its mode 0620 lets other users use it; the secret key must be its owner's alone "
             "(chmod 600 " + key + ")"},
      {0600, true,
       key + ": it belongs to another user; the secret key must be the own file of the user the "
             "BBS runs doors as"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode);
    if (c.OthersOwn && geteuid() != 0) continue;  // only root may give a file away
    fs::permissions(key, fs::perms(c.Mode));
    if (c.OthersOwn) {
      ASSERT_EQ(chown(key.c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(SendPendingLeagueResults().Error, c.Refusal);
    EXPECT_TRUE(Files("out").empty());
    if (c.OthersOwn) {
      ASSERT_EQ(chown(key.c_str(), geteuid(), getegid()), 0);
    }
  }
  fs::permissions(key, fs::perms(0600));
  EXPECT_EQ(SendPendingLeagueResults().Results, 1);
}

TEST_F(LeagueFiles, ASendStoppedHalfWayPlacesTheSamePacketAndCountsItOnce) {
  Join(2);
  // Stopped after it noted packet 5 (the first queued result) and entered it
  // in its own record, before the packet reached the outbound directory; by
  // a door before this one (its results without identities: that packet is
  // made as it was), and by this one.
  WriteBytes(Door("TARVLEAG.OUT"),
             "TARVOLINE LEAGUE OUTBOX 1\r\nNext 6\r\nPlacing 5 1\r\n"
             "Result 2026-03-10 500 Ann\r\nResult 2026-03-10 300 Bob\r\n");
  LeagueRecord record = EmptyLeagueRecord(7, March10);
  EnterLeagueResult(record, Result("Ann", 500), 2, March10);
  MarkLeagueSequenceSeen(record, 2, 5);
  WriteBytes(Door("TARVLEAG.HOF"), EncodeLeagueRecord(record));

  LeagueSendCounts sent = SendPendingLeagueResults();
  EXPECT_EQ(sent.Error, "");
  EXPECT_EQ(sent.Packets, 2);
  EXPECT_EQ(ReadBytes(Dir / "out" / "02000005.TLP"),
            PacketOf(2, 5, {Result("Ann", 500)}));  // byte for byte the packet it was making
  EXPECT_EQ(ReadBytes(Dir / "out" / "02000006.TLP"),
            test::IdPacketOf(2, 6, 0, {test::IdResult(1773144000000, "Bob", 300)}));
  EXPECT_EQ(ListLines(Record()),
            (std::vector<std::string>{"500 Board 2|Ann", "300 Board 2|Bob"}));
  EXPECT_EQ(ReadBytes(Door("TARVLEAG.OUT")),
            "TARVOLINE LEAGUE OUTBOX 2\r\nNext 7\r\nFollows 1773144000000\r\n");

  WriteBytes(Door("TARVLEAG.OUT"),
             "TARVOLINE LEAGUE OUTBOX 2\r\nNext 8\r\nFollows 1773144000000\r\nPlacing 7 1\r\n"
             "Result 1773144000001 2026-03-10 200 Cy\r\nResult 1773144000002 2026-03-10 100 Di\r\n");
  record = Record();
  EnterLeagueResult(record, Result("Cy", 200), 2, March10);
  MarkLeagueResultTaken(record, 2, 1773144000001, 1773144000000);
  MarkLeagueSequenceSeen(record, 2, 7);
  WriteBytes(Door("TARVLEAG.HOF"), EncodeLeagueRecord(record));
  sent = SendPendingLeagueResults();
  EXPECT_EQ(sent.Packets, 2);
  EXPECT_EQ(ReadBytes(Dir / "out" / "02000007.TLP"),
            test::IdPacketOf(2, 7, 1773144000000, {test::IdResult(1773144000001, "Cy", 200)}));
  EXPECT_EQ(ReadBytes(Dir / "out" / "02000008.TLP"),
            test::IdPacketOf(2, 8, 1773144000001, {test::IdResult(1773144000002, "Di", 100)}));
  EXPECT_EQ(ListLines(Record()), (std::vector<std::string>{"500 Board 2|Ann", "300 Board 2|Bob",
                                                          "200 Board 2|Cy", "100 Board 2|Di"}));
}

TEST_F(LeagueFiles, AnImportKilledAfterSavingRemovesWhatItTookWithoutCountingItAgain) {
  Join(2);
  const std::string packet = PacketOf(3, 1, {Result("Once", 500)});
  WriteBytes(In("03000001.TLP"), packet);
  ASSERT_EQ(ImportLeaguePackets().Taken, 1);
  // As an import leaves things when killed between saving the record and
  // removing the packet: the packet in inbound, named in the Taken list.
  LeagueRecord record = Record();
  record.Taken.push_back({PacketFingerprint(packet), "03000001.TLP"});
  WriteBytes(Door("TARVLEAG.HOF"), EncodeLeagueRecord(record));
  WriteBytes(In("03000001.TLP"), packet);

  LeagueImportCounts counts = ImportLeaguePackets();
  EXPECT_EQ(counts.Taken, 0);
  EXPECT_EQ(counts.Quarantined, 0);
  EXPECT_TRUE(Files("in").empty());
  EXPECT_EQ(ListLines(Record()), std::vector<std::string>{"500 Board 3|Once"});
  EXPECT_TRUE(Record().Taken.empty());

  // Once the list is empty the same bytes again are a replay.
  WriteBytes(In("03000001.TLP"), packet);
  counts = ImportLeaguePackets();
  EXPECT_EQ(counts.Quarantined, 1);
  EXPECT_EQ(ListLines(Record()), std::vector<std::string>{"500 Board 3|Once"});
  // And other bytes under a name in the list are checked as a packet.
  record = Record();
  record.Taken.push_back({PacketFingerprint(packet), "03000001.TLP"});
  WriteBytes(Door("TARVLEAG.HOF"), EncodeLeagueRecord(record));
  WriteBytes(In("03000001.TLP"), PacketOf(3, 1, {Result("Twice", 900)}));
  EXPECT_EQ(ImportLeaguePackets().Quarantined, 1);
  EXPECT_EQ(ListLines(Record()), std::vector<std::string>{"500 Board 3|Once"});
}

TEST_F(LeagueFiles, APacketDatedInAMonthNotYetReachedWaitsInInbound) {
  Join(2);
  SetDate({3, 31, 2026});
  WriteBytes(In("03000001.TLP"), PacketOf(3, 1, {Result("Early bird", 500, {4, 1, 2026})}));
  LeagueImportCounts counts = ImportLeaguePackets();
  EXPECT_EQ(counts.Deferred, 1);
  EXPECT_EQ(counts.Taken, 0);
  EXPECT_EQ(Files("in"), std::vector<std::string>{"03000001.TLP"});
  EXPECT_FALSE(fs::exists(Dir / "DVK.LOG"));
  SetDate({4, 1, 2026});
  counts = ImportLeaguePackets();
  EXPECT_EQ(counts.Taken, 1);
  EXPECT_EQ(ListLines(Record()), std::vector<std::string>{"500 Board 3|Early bird"});
}

TEST_F(LeagueFiles, TheMonthRollsOverAtTheFirstImportOfANewMonth) {
  Join(2);
  WriteBytes(In("03000001.TLP"), PacketOf(3, 1, {Result("March", 500)}));
  ImportLeaguePackets();
  SetDate({4, 2, 2026});
  EXPECT_TRUE(ImportLeaguePackets().RolledOver);
  const LeagueRecord record = Record();
  EXPECT_TRUE(ListLines(record).empty());
  EXPECT_EQ(record.Standings.At(21).Amount, 500);
  EXPECT_EQ(record.BoardOf(21), "Board 3");
  EXPECT_FALSE(ImportLeaguePackets().RolledOver);
}

TEST_F(LeagueFiles, AnImportRemovesWhatWritesKilledHalfWayLeftBehind) {
  Join(2);
  const std::vector<std::string> leftovers = {"TARVLEAG.HOF.tmpa1B2c3", "TARVLEAG.TXT.tmpd4E5f6",
                                              "TARVLEAG.ANS.tmpg7H8i9", "TARVLEAG.JSON.tmpJ0k1L2"};
  for (const std::string& name : leftovers) WriteBytes(Dir / "door" / name, "half");
  WriteBytes(Dir / "door" / "TARVLEAG.HOF.keep", "not ours");
  WriteBytes(In("03000001.TLP"), PacketOf(3, 1, {Result("Ann", 500)}));
  EXPECT_EQ(ImportLeaguePackets().Taken, 1);
  for (const std::string& name : leftovers) EXPECT_FALSE(fs::exists(Dir / "door" / name)) << name;
  EXPECT_TRUE(fs::exists(Dir / "door" / "TARVLEAG.HOF.keep"));
}

TEST_F(LeagueFiles, WritesKilledHalfWayInTheBoxesLeaveNothingThatStays) {
  // Hidden files of packet and bundle writes: an old one is a killed
  // write's and goes at the next send, or the hub's first run of a day; a
  // fresh one may be another node's write under way and stays, as does
  // anything else.
  const std::vector<std::string> old = {".02000001.TLP.tmpa1B2c3", ".0100000A.TLP.tmpZZ9zz9",
                                        ".00000009.TLB", ".02000003.TLP"};
  const std::vector<std::string> kept = {".02000002.TLP.tmpFresh1", ".hidden", "02000001.TLP",
                                         ".02000001.TLP.tmp-x_y", ".00000008.TLB"};
  auto plant = [&](const std::string& box) {
    for (const std::string& name : old) {
      WriteBytes(Dir / box / name, "half");
      fs::last_write_time(Dir / box / name,
                          fs::file_time_type::clock::now() - std::chrono::minutes(2));
    }
    for (const std::string& name : kept) WriteBytes(Dir / box / name, "other");
  };
  std::vector<std::string> left = kept;
  std::sort(left.begin(), left.end());
  Join(1);
  plant("box3");
  ImportLeaguePackets();
  EXPECT_EQ(Files("box3"), left);
  plant("box4");
  std::string reason;
  ASSERT_TRUE(QueueLeagueResult(Result("Hub", 5), reason));
  SetDate({3, 11, 2026});
  SendPendingLeagueResults();
  left.push_back("00000001.TLB");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(Files("box4"), left);

  Join(2);
  plant("out");
  SendPendingLeagueResults();
  std::erase(left, "00000001.TLB");
  EXPECT_EQ(Files("out"), left);
}

TEST_F(LeagueFiles, DirectoriesThatAreOneUnderOtherNamesAreRefused) {
  // Spelled otherwise, or reached through a link: still one directory.
  fs::create_directory_symlink(Dir / "in", Dir / "in-link");
  fs::create_directory_symlink(Dir / "box2", Dir / "box2-link");
  const std::string in = (Dir / "in").string();
  struct Case {
    int Node;
    std::string From, To;  // a line of the settings changed
    std::string Refusal;
  };
  const std::vector<Case> cases = {
      {2, "Outbound " + (Dir / "out").string(), "Outbound " + in + "/./",
       "Outbound directory " + in + "/.: the same directory as the Inbound directory " + in +
           " (each must be a directory of its own)"},
      {2, "Quarantine " + (Dir / "bad").string(), "Quarantine " + (Dir / "in-link").string(),
       "Quarantine directory " + (Dir / "in-link").string() +
           ": the same directory as the Inbound directory " + in +
           " (each must be a directory of its own)"},
      {1, "Member 3 " + (Dir / "box3").string(), "Member 3 " + (Dir / "box2-link").string(),
       "Outbound directory of member 3 " + (Dir / "box2-link").string() +
           ": the same directory as the Outbound directory of member 2 " + (Dir / "box2").string() +
           " (each must be a directory of its own)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.To);
    Join(c.Node);
    std::string settings = ReadBytes(Door("TARVLEAG.CFG"));
    settings.replace(settings.find(c.From), c.From.size(), c.To);
    WriteBytes(Door("TARVLEAG.CFG"), settings);
    WriteBytes(In("03000001.TLP"), PacketOf(3, 1, {Result("Waiting", 500)}));
    std::string reason;
    ASSERT_TRUE(QueueLeagueResult(Result("Ann", 500), reason));
    EXPECT_EQ(ImportLeaguePackets().Error, c.Refusal);
    EXPECT_EQ(SendPendingLeagueResults().Error, c.Refusal);
    EXPECT_EQ(Files("in"), (std::vector<std::string>{"03000001.TLP"}));
    // The queued result is in the board's own record; nothing else is.
    EXPECT_EQ(ReadBytes(Door("TARVLEAG.HOF")).find("Waiting"), std::string::npos);
  }
}

TEST_F(LeagueFiles, ADamagedRecordOrAHeldLockStopsTheImportAndTouchesNothing) {
  Join(2);
  WriteBytes(In("03000001.TLP"), PacketOf(3, 1, {Result("Waiting", 500)}));
  WriteBytes(Door("TARVLEAG.HOF"), "TARVOLINE LEAGUE RECORD 1\r\nLeague 7\r\nEntry 1 x\r\n");
  EXPECT_EQ(ImportLeaguePackets().Error,
            Door("TARVLEAG.HOF").string() +
                " is damaged (line 3: not an entry's place, board and result); restore it from "
                "a backup");
  WriteBytes(Door("TARVLEAG.HOF"), EncodeLeagueRecord(EmptyLeagueRecord(8, March10)));
  EXPECT_EQ(ImportLeaguePackets().Error,
            Door("TARVLEAG.HOF").string() +
                " is the record of league 8, and this board is in league 7");
  fs::remove(Door("TARVLEAG.HOF"));
  {
    FileHandle other;
    ASSERT_EQ(OpenFile(Door("TARVLEAG.LCK").string(), OpenHow::Create, LockKind::Exclusive, other),
              0);
    const int64_t before = NowMs();
    EXPECT_EQ(ImportLeaguePackets().Error,
              Door("TARVLEAG.LCK").string() + ": still locked by another process after 30 s");
    EXPECT_GE(NowMs() - before, LeagueLockWaitMs);
    CloseFile(other);
  }
  // A lock file no wait can give (a directory in its place): said at once.
  fs::remove(Door("TARVLEAG.LCK"));
  fs::create_directory(Door("TARVLEAG.LCK"));
  const int64_t before = NowMs();
  EXPECT_EQ(ImportLeaguePackets().Error, Door("TARVLEAG.LCK").string() + ": Is a directory");
  EXPECT_EQ(NowMs(), before);
  fs::remove(Door("TARVLEAG.LCK"));
  EXPECT_EQ(Files("in"), std::vector<std::string>{"03000001.TLP"});
  EXPECT_EQ(ImportLeaguePackets().Taken, 1);
}

TEST_F(LeagueFiles, AnInboundDirectoryThisUserMayNotChangeIsSaidAndNothingIsTouched) {
  Join(2);
  WriteBytes(In("03000001.TLP"), PacketOf(3, 1, {Result("Good", 500)}));
  WriteBytes(In("03000002.TLP"), "garbage");
  // The door's user (root may write anywhere: the import runs as nobody).
  for (const char* dir : {"", "door", "bad", "out"})
    fs::permissions(Dir / dir, fs::perms::all);
  for (const std::string& name : Files("door"))
    fs::permissions(Door(name), fs::perms::owner_read | fs::perms::group_read |
                                    fs::perms::others_read);
  fs::permissions(Dir / "in", fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const test::ChildNode node = test::ForkNode([](int ready) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(2);
    const std::string error = ImportLeaguePackets().Error;
    if (write(ready, error.data(), error.size()) != ssize_t(error.size())) std::_Exit(1);
  });
  ASSERT_GE(node.Pid, 0);
  std::string said;
  char buffer[512];
  for (ssize_t got; (got = read(node.Ready, buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(got));
  close(node.Ready);
  int status = 0;
  ASSERT_EQ(waitpid(node.Pid, &status, 0), node.Pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(said, "Inbound directory " + (Dir / "in").string() +
                      ": this user may not remove files from it");
  EXPECT_EQ(Files("in"), (std::vector<std::string>{"03000001.TLP", "03000002.TLP"}));
  EXPECT_TRUE(Files("bad").empty());
  EXPECT_FALSE(fs::exists(Door("TARVLEAG.HOF")));
  EXPECT_FALSE(fs::exists(Dir / "DVK.LOG"));
}

TEST_F(LeagueFiles, EntriesNamedAsPacketsThatAreNoFilesAreSetAsideUnread) {
  Join(2);
  const std::string secret = ReadBytes(Door("TARVLEAG.KEY"));
  fs::create_directory(In("DIR.TLP"));
  ASSERT_EQ(mkfifo(In("FIFO.TLP").c_str(), 0600), 0);
  fs::create_symlink(Dir / "nowhere", In("GONE.TLP"));
  fs::create_symlink(Door("TARVLEAG.KEY"), In("KEY.TLP"));
  WriteBytes(In("03000001.TLP"), PacketOf(3, 1, {Result("Good", 500)}));
  const LeagueImportCounts counts = ImportLeaguePackets();
  EXPECT_EQ(counts.Error, "");
  EXPECT_EQ(counts.Taken, 1);
  EXPECT_EQ(counts.Quarantined, 4);
  EXPECT_EQ(Files("bad"), (std::vector<std::string>{"DIR.TLP", "FIFO.TLP", "GONE.TLP", "KEY.TLP"}));
  EXPECT_TRUE(fs::is_symlink(Dir / "bad" / "KEY.TLP"));  // moved as a link, never read
  const std::vector<std::pair<std::string, std::string>> said = {
      {"DIR.TLP", "it is a directory, not a packet"},
      {"FIFO.TLP", "it is not an ordinary file (a FIFO, socket or device), not a packet"},
      {"GONE.TLP", "it is a symbolic link, not a packet (not followed)"},
      {"KEY.TLP", "it is a symbolic link, not a packet (not followed)"}};
  for (const auto& [name, reason] : said)
    EXPECT_NE(Log().find(In(name).string() + " moved to " + (Dir / "bad" / name).string() + ": " +
                         reason),
              std::string::npos)
        << name << "\n" << Log();
  EXPECT_EQ(Log().find(secret.substr(secret.find("Secret"))), std::string::npos);

  // A quarantine on another file system gets no copy of what a link leads
  // to: the link stays in inbound, and the log says so.
  const fs::path shm = test::MakeTempDir("/dev/shm/tarv_lg_");
  if (shm.empty() || fs::space(shm).capacity == fs::space(Dir).capacity) return;
  std::string settings = ReadBytes(Door("TARVLEAG.CFG"));
  settings.replace(settings.find((Dir / "bad").string()), (Dir / "bad").string().size(),
                   shm.string());
  WriteBytes(Door("TARVLEAG.CFG"), settings);
  fs::create_symlink(Door("TARVLEAG.KEY"), In("KEY2.TLP"));
  const LeagueImportCounts across = ImportLeaguePackets();
  EXPECT_EQ(across.Quarantined, 0);
  EXPECT_TRUE(fs::is_symlink(In("KEY2.TLP")));
  EXPECT_TRUE(fs::is_empty(shm));
  EXPECT_NE(Log().find("KEY2.TLP: it is a symbolic link, not a packet (not followed); it could "
                       "not be moved to " + shm.string()),
            std::string::npos)
      << Log();
  fs::remove_all(shm);
}

// --- bundles and results' identities ------------------------------------------------

TEST_F(LeagueFiles, AMemberChecksTheHubsSignatureFirstThenEachPacketOfABundle) {
  Join(2);
  const std::string three = test::IdPacketOf(3, 1, 0, {test::IdResult(31, "Three", 3000)});
  const std::string four = PacketOf(4, 1, {Result("Four", 4000)});
  const std::string own = test::IdPacketOf(2, 1, 0, {test::IdResult(21, "Mine", 2000)});
  // A result altered inside a packet, the bundle signed over it all the
  // same (as a hub that changed it would): that packet is set aside with
  // its reason, the others are taken.
  std::string altered = test::IdPacketOf(3, 2, 31, {test::IdResult(32, "Thief", 100)});
  altered.replace(altered.find(" 100 "), 5, " 900 ");
  WriteBytes(In("00000001.TLB"), test::BundleOf(1, {three, altered, own, four}));
  LeagueImportCounts counts = ImportLeaguePackets();
  EXPECT_EQ(counts.Error, "");
  EXPECT_EQ(counts.Bundles, 1);
  EXPECT_EQ(counts.Taken, 2);
  EXPECT_EQ(counts.Results, 2);
  EXPECT_EQ(counts.Quarantined, 1);
  EXPECT_TRUE(Files("in").empty());
  EXPECT_EQ(ListLines(Record()),
            (std::vector<std::string>{"4000 Board 4|Four", "3000 Board 3|Three"}));
  EXPECT_EQ(Files("bad"), std::vector<std::string>{"03000002.TLP"});
  EXPECT_EQ(ReadBytes(Dir / "bad" / "03000002.TLP"), altered);
  EXPECT_NE(Log().find("League packet set aside at 12:0:0  3/10/2026.\r\n" +
                       In("00000001.TLB").string() + ": packet 03000002.TLP set aside as " +
                       (Dir / "bad" / "03000002.TLP").string() +
                       ": its signature does not verify with node 3's key\r\n"),
            std::string::npos)
      << Log();

  // The hub's signature is checked before anything inside: one byte changed
  // on the way, another's key, a bundle cut short, another league's, one
  // in the hub's own inbound: each refused whole, nothing of it counted.
  const std::string good = test::BundleOf(2, {test::IdPacketOf(3, 3, 31, {test::IdResult(33, "Late", 5000)})});
  std::string changed = good;
  changed.replace(changed.find(" 5000 "), 6, " 9000 ");
  struct Whole {
    std::string Name;
    std::string Bytes;
    std::string Reason;
  };
  const std::vector<Whole> refused = {
      {"00000002.TLB", changed, "its signature does not verify with the hub's key"},
      {"00000003.TLB", test::BundleOf(3, {three}, 7, 3), "its signature does not verify with the hub's key"},
      {"00000004.TLB", good.substr(0, good.size() - 40),
       "cut short: it does not end with its Signature line"},
      {"00000005.TLB", test::BundleOf(5, {three}, 8), "it is for league 8, this board is in league 7"},
  };
  for (const Whole& whole : refused) WriteBytes(In(whole.Name), whole.Bytes);
  counts = ImportLeaguePackets();
  EXPECT_EQ(counts.Quarantined, int(refused.size()));
  EXPECT_EQ(counts.Taken, 0);
  for (const Whole& whole : refused) {
    EXPECT_EQ(ReadBytes(Dir / "bad" / whole.Name), whole.Bytes) << whole.Name;
    EXPECT_NE(Log().find(In(whole.Name).string() + " moved to " +
                         (Dir / "bad" / whole.Name).string() + ": " + whole.Reason),
              std::string::npos)
        << whole.Reason;
  }
  EXPECT_EQ(ListLines(Record()),
            (std::vector<std::string>{"4000 Board 4|Four", "3000 Board 3|Three"}));
  Join(1);
  WriteBytes(In("00000006.TLB"), good);
  EXPECT_EQ(ImportLeaguePackets().Quarantined, 1);
  EXPECT_NE(Log().find("00000006.TLB: it is a bundle, and only the hub sends bundles"),
            std::string::npos);

  // A bundle holding a packet of a month this board has not reached waits
  // whole, as such a packet would.
  Join(2);
  SetDate({3, 31, 2026});
  WriteBytes(In("00000007.TLB"),
             test::BundleOf(7, {test::IdPacketOf(3, 4, 33, {test::IdResult(34, "April", 6000, {4, 1, 2026})}),
                                test::IdPacketOf(4, 2, 0, {test::IdResult(41, "March", 10, {3, 31, 2026})})}));
  counts = ImportLeaguePackets();
  EXPECT_EQ(counts.Deferred, 1);
  EXPECT_EQ(counts.Taken, 0);
  EXPECT_EQ(Files("in"), std::vector<std::string>{"00000007.TLB"});
  SetDate({4, 1, 2026});
  EXPECT_EQ(ImportLeaguePackets().Taken, 2);
}

TEST_F(LeagueFiles, AResultSentTwiceInTwoDifferentPacketsCountsOnce) {
  // As a board whose outgoing state was put back from a backup sends what
  // it had sent before, with what is new, under a new sequence: alone, and
  // in a bundle; and a second copy of a packet in another bundle.
  Join(2);
  const std::string first = test::IdPacketOf(3, 1, 0, {test::IdResult(100, "Ann", 500)});
  const std::string again = test::IdPacketOf(
      3, 2, 0, {test::IdResult(100, "Ann", 500), test::IdResult(101, "Bob", 400)});
  WriteBytes(In("03000001.TLP"), first);
  WriteBytes(In("03000002.TLP"), again);
  LeagueImportCounts counts = ImportLeaguePackets();
  EXPECT_EQ(counts.Taken, 2);
  EXPECT_EQ(counts.Results, 2);
  EXPECT_EQ(counts.Duplicates, 1);
  EXPECT_EQ(ListLines(Record()), (std::vector<std::string>{"500 Board 3|Ann", "400 Board 3|Bob"}));

  const std::string third = test::IdPacketOf(
      3, 3, 100, {test::IdResult(101, "Bob", 400), test::IdResult(102, "Cy", 300)});
  WriteBytes(In("00000001.TLB"), test::BundleOf(1, {again, third}));
  WriteBytes(In("00000002.TLB"), test::BundleOf(2, {third}));
  counts = ImportLeaguePackets();
  EXPECT_EQ(counts.Error, "");
  EXPECT_EQ(counts.Bundles, 2);
  EXPECT_EQ(counts.Taken, 1);
  EXPECT_EQ(counts.Results, 1);
  EXPECT_EQ(counts.Quarantined, 0);
  EXPECT_TRUE(Files("in").empty());
  EXPECT_EQ(LeagueEventSummary({true, counts, {}, false, {}, ""}),
            "League: took 1 packet of 1 result in 2 bundles; passed over 5 results taken before");
  EXPECT_EQ(ListLines(Record()), (std::vector<std::string>{"500 Board 3|Ann", "400 Board 3|Bob",
                                                          "300 Board 3|Cy"}));
  // Alone, the same packet again is a replay, set aside as ever.
  WriteBytes(In("03000003.TLP"), third);
  EXPECT_EQ(ImportLeaguePackets().Quarantined, 1);
  EXPECT_NE(Log().find("sequence 3 of node 3 was taken before"), std::string::npos);
}

TEST_F(LeagueFiles, AGamesEndSendsOnceTheOldestQueuedResultHasWaitedItsMinutes) {
  // A member's results wait for the daily event, or for a game's end once
  // the oldest of them has waited the settings' Batch minutes (an hour).
  Join(2);
  std::string reason;
  ASSERT_TRUE(QueueLeagueResult(Result("Ann", 500), reason));
  EXPECT_EQ(ExchangeLeaguePackets(LeagueSendWhen::WhenDue).Sent.Packets, 0);
  AdvanceFakeClock(59 * 60 * 1000);
  ASSERT_TRUE(QueueLeagueResult(Result("Bob", 400), reason));
  EXPECT_EQ(ExchangeLeaguePackets(LeagueSendWhen::WhenDue).Sent.Packets, 0);
  EXPECT_TRUE(Files("out").empty());
  AdvanceFakeClock(60 * 1000);
  LeagueSendCounts sent = ExchangeLeaguePackets(LeagueSendWhen::WhenDue).Sent;
  EXPECT_EQ(sent.Packets, 1);
  EXPECT_EQ(sent.Results, 2);
  ASSERT_TRUE(QueueLeagueResult(Result("Cy", 300), reason));
  EXPECT_EQ(ExchangeLeaguePackets(LeagueSendWhen::WhenDue).Sent.Packets, 0);
  EXPECT_EQ(ExchangeLeaguePackets(LeagueSendWhen::Always).Sent.Packets, 1);
  EXPECT_EQ(Files("out"), (std::vector<std::string>{"02000001.TLP", "02000002.TLP"}));
  // "Batch 0": every game's end sends.
  WriteBytes(Door("TARVLEAG.CFG"), ReadBytes(Door("TARVLEAG.CFG")) + "Batch 0\r\n");
  ASSERT_TRUE(QueueLeagueResult(Result("Di", 200), reason));
  EXPECT_EQ(ExchangeLeaguePackets(LeagueSendWhen::WhenDue).Sent.Packets, 1);

  // The hub's game's end does nothing of the league's exchange until its
  // own results are due; then its run takes inbound too.
  Join(1);
  WriteBytes(In("03000001.TLP"), PacketOf(3, 1, {Result("Three", 700)}));
  ASSERT_TRUE(QueueLeagueResult(Result("Hub", 50), reason));
  LeagueExchange exchange = ExchangeLeaguePackets(LeagueSendWhen::WhenDue);
  EXPECT_EQ(exchange.Sent.Packets + exchange.Imported.Taken, 0);
  EXPECT_EQ(Files("in"), std::vector<std::string>{"03000001.TLP"});
  AdvanceFakeClock(61 * 60 * 1000);
  exchange = ExchangeLeaguePackets(LeagueSendWhen::WhenDue);
  EXPECT_EQ(exchange.Sent.Packets, 1);
  EXPECT_EQ(exchange.Imported.Taken, 1);
  EXPECT_EQ(Files("box4"), std::vector<std::string>{"00000001.TLB"});
}

// --- killed at random moments ------------------------------------------------------

// A member's imports, and the hub's, which also forward every packet to the
// other members' boxes: killed at random moments, and finished by one more.
class LeagueKills : public test::LeagueDirTest, public ::testing::WithParamInterface<int> {};

TEST_P(LeagueKills, ImportsKilledAtRandomMomentsLeaveTheRecordWholeAndTakeEachPacketOnce) {
  const int node = GetParam();
  const bool hub = node == 1;
  Join(node);
  constexpr int Packets = 20;
  // The sender of each round's packet: node 3 for a member; for the hub,
  // members 2 and 3 in turns.
  const auto senderOf = [&](int round) { return hub ? 2 + round % 2 : 3; };
  std::map<int, std::vector<std::string>> sent;  // by sender: the packet file names
  std::mt19937 random(5);
  std::vector<int32_t> amounts;
  // Every packet carries one result for this month's list and a tail of
  // results of an earlier month below the best ever, so that an import has
  // some work to be killed in.
  std::vector<LeagueResult> tail(PacketResultLimit - 1, Result("Tail", 1, {1, 5, 2026}));
  // Where the kills landed: before the record was saved, between saving it
  // and emptying inbound, after the import was done.
  int before = 0, between = 0, after = 0;
  for (int round = 1; round <= Packets + 10; ++round) {
    if (round <= Packets) {
      std::vector<LeagueResult> results = tail;
      amounts.push_back(1000 + round);
      results.insert(results.begin(), Result("Player " + std::to_string(round), 1000 + round));
      const int sender = senderOf(round);
      const std::string name = PacketFileName(sender, uint32_t(round));
      sent[sender].push_back(name);
      WriteBytes(In(name), PacketOf(sender, uint32_t(round), results));
    }
    const std::string recordBefore = ReadBytes(Door("TARVLEAG.HOF"));
    const test::ChildNode node = test::ForkNode([](int ready) {
      if (write(ready, "i", 1) != 1) std::_Exit(1);
      ImportLeaguePackets();
    });
    ASSERT_GE(node.Pid, 0);
    const pid_t pid = node.Pid;
    char byte;
    ASSERT_EQ(read(node.Ready, &byte, 1), 1);
    close(node.Ready);
    // A random moment of the import, early in it every other round.
    usleep(useconds_t(random() % 30000));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    SCOPED_TRACE(round);
    // Whole, and never a result twice.
    const LeagueRecordLoad load = LoadLeagueRecord();
    ASSERT_TRUE(load.Ok) << load.Reason;
    const std::vector<std::string> lines = ListLines(load.Record);
    ASSERT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size());
    if (ReadBytes(Door("TARVLEAG.HOF")) == recordBefore) {
      ++before;
    } else if (!load.Record.Taken.empty()) {
      ++between;
    } else {
      ++after;
    }
  }
  const LeagueImportCounts last = ImportLeaguePackets();
  EXPECT_EQ(last.Error, "");
  EXPECT_EQ(last.Quarantined, 0);
  EXPECT_TRUE(Files("in").empty());
  EXPECT_TRUE(Files("bad").empty());
  const LeagueRecord record = Record();
  std::vector<std::string> expected;
  std::sort(amounts.rbegin(), amounts.rend());
  for (int32_t amount : amounts)
    expected.push_back(std::to_string(amount) + " Board " +
                       std::to_string(senderOf(amount - 1000)) + "|Player " +
                       std::to_string(amount - 1000));
  EXPECT_EQ(ListLines(record), expected);
  EXPECT_TRUE(record.Taken.empty());
  if (!hub) {
    EXPECT_EQ(record.Seen.at(3).Floor, uint32_t(Packets));
  } else {
    // Every member's box holds each of the others' packets once, in whole
    // bundles the hub signed, and nothing half-written (a bundle is the
    // same for every member: a member's own packets may be in it too).
    std::vector<std::string> all = sent[2];
    all.insert(all.end(), sent[3].begin(), sent[3].end());
    std::sort(all.begin(), all.end());
    const auto bundled = [&](const std::string& box, int member) {
      std::vector<std::string> names;
      for (const std::string& name : Files(box)) {
        const std::string bytes = ReadBytes(Dir / box / name);
        std::string_view body;
        LeagueSignature signature{};
        ReadBundle bundle;
        std::string reason;
        EXPECT_TRUE(SplitSignature(bytes, body, signature, reason) &&
                    LeagueSignatureValid(PublicKeyOf(KeyOf(1)), body, signature) &&
                    ParseBundleBody(body, bundle, reason))
            << box << "/" << name << ": " << reason;
        for (const BundledPacket& packet : bundle.Packets)
          if (packet.Name.substr(0, 2) != PacketFileName(member, 1).substr(0, 2))
            names.push_back(packet.Name);
      }
      std::sort(names.begin(), names.end());
      return names;
    };
    EXPECT_EQ(bundled("box2", 2), sent[3]);
    EXPECT_EQ(bundled("box3", 3), sent[2]);
    EXPECT_EQ(bundled("box4", 4), all);
  }
  std::printf("[          ] kills: %d before the record was saved, %d between saving it and "
              "emptying inbound, %d after\n",
              before, between, after);
}

// A member's sends, and the hub's runs with its own results and a member's
// packets: killed at random moments, the mailer taking what is in the box
// now and then, and finished by one more. Another board then takes all
// that was ever placed: every result once, every file whole.
TEST_P(LeagueKills, SendsKilledAtRandomMomentsPlaceEveryResultOnceAndNoHalfFile) {
  const int node = GetParam();
  const bool hub = node == 1;
  Join(node);
  const std::string box = hub ? "box3" : "out";
  // What the mailer took from the box, in the order it took it (as the
  // other board's inbound has it).
  fs::create_directory(Dir / "taken");
  int copies = 0;
  const auto mailerTakes = [&] {
    for (const std::string& name : Files(box))
      if (name[0] != '.')  // never a hidden file: it is not whole yet
        fs::rename(Dir / box / name,
                   Dir / "taken" / (std::to_string(1000 + ++copies) + "-" + name));
  };
  std::mt19937 random(11);
  constexpr int Rounds = 20;
  for (int round = 1; round <= Rounds + 5; ++round) {
    if (round <= Rounds) {
      std::string reason;
      ASSERT_TRUE(QueueLeagueResult(Result("Own " + std::to_string(round), 1000 + round), reason))
          << reason;
      if (hub)
        WriteBytes(In(PacketFileName(2, uint32_t(round))),
                   test::IdPacketOf(2, uint32_t(round), uint64_t(round - 1),
                                    {test::IdResult(uint64_t(round), "Two " + std::to_string(round),
                                                    2000 + round)}));
    }
    const test::ChildNode child = test::ForkNode([](int ready) {
      if (write(ready, "s", 1) != 1) std::_Exit(1);
      ExchangeLeaguePackets(LeagueSendWhen::Always);
    });
    ASSERT_GE(child.Pid, 0);
    char byte;
    ASSERT_EQ(read(child.Ready, &byte, 1), 1);
    close(child.Ready);
    usleep(useconds_t(random() % 20000));
    kill(child.Pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child.Pid, &status, 0), child.Pid);
    if (round % 3 == 0) mailerTakes();
  }
  // One more (on the hub two: a run finishes the packet of its own a killed
  // run made, and what was queued since goes with the next).
  for (int run = 0; run < (hub ? 2 : 1); ++run) {
    const LeagueExchange last = ExchangeLeaguePackets(LeagueSendWhen::Always);
    EXPECT_EQ(last.Sent.Error, "");
    EXPECT_EQ(last.Imported.Error, "");
  }
  mailerTakes();
  EXPECT_TRUE(Files(box).empty());  // nothing left behind, hidden or not, once a minute is past

  // Member 3 (a fresh record) takes every file the mailer carried.
  Join(3);
  for (const char* old : {"door/TARVLEAG.HOF", "door/TARVLEAG.OUT"}) fs::remove(Dir / old);
  for (const std::string& name : Files("taken")) fs::rename(Dir / "taken" / name, In(name));
  const LeagueImportCounts taken = ImportLeaguePackets();
  EXPECT_EQ(taken.Error, "");
  EXPECT_TRUE(Files("in").empty());
  // A second copy of a packet, placed again by a send killed before it
  // took the packet off its queue, is set aside as taken before; nothing
  // else is.
  for (const std::string& name : Files("bad"))
    EXPECT_NE(Log().find(name + ": sequence "), std::string::npos) << name << "\n" << Log();
  std::vector<std::string> expected;
  for (int round = Rounds; round >= 1; --round) {
    expected.push_back(std::to_string(2000 + round) + " Board 2|Two " + std::to_string(round));
    expected.push_back(std::to_string(1000 + round) + " Board " + std::to_string(node) + "|Own " +
                       std::to_string(round));
  }
  if (!hub) expected.erase(std::remove_if(expected.begin(), expected.end(),
                                          [](const std::string& line) { return line[0] == '2'; }),
                           expected.end());
  // The list holds the best twenty, each once; every result counted once.
  std::sort(expected.rbegin(), expected.rend());
  expected.resize(std::min<size_t>(expected.size(), HofListPlaces));
  EXPECT_EQ(ListLines(Record()), expected);
  EXPECT_EQ(taken.Results, hub ? 2 * Rounds : Rounds);
}

INSTANTIATE_TEST_SUITE_P(MemberAndHub, LeagueKills, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 1 ? std::string("Hub") : std::string("Member");
                         });

}  // namespace
}  // namespace tarv
