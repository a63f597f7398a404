// The league's part of the daily event: what it takes, forwards and sends,
// the words it adds to the event's line, a second run that finds nothing to
// do, the month's rollover, and a failure said once with its file.
#include <gtest/gtest.h>

#include "league/LeagueEvent.h"
#include "tests/league_fixture.h"

namespace tarv {
namespace {

using test::PacketOf;
using test::ReadBytes;
using test::Result;
using test::WriteBytes;
namespace fs = std::filesystem;

using LeagueEvent = test::LeagueDirTest;

TEST_F(LeagueEvent, ABoardInNoLeagueHasNoPartInTheEvent) {
  const LeagueEventReport report = RunLeagueEvent();
  EXPECT_FALSE(report.InLeague);
  EXPECT_EQ(report.Error, "");
  EXPECT_TRUE(Files("door").empty());
}

TEST_F(LeagueEvent, TheHubTakesForwardsAndSendsThenFindsNothingToDo) {
  Join(1);
  WriteBytes(In("02000001.TLP"), PacketOf(2, 1, {Result("Two", 500), Result("Deux", 400)}));
  WriteBytes(In("09000001.TLP"), PacketOf(9, 1, {Result("Stranger", 1)}));
  std::string reason;
  ASSERT_TRUE(QueueLeagueResult(Result("Hub player", 50), reason)) << reason;
  const LeagueEventReport report = RunLeagueEvent();
  EXPECT_EQ(report.Error, "");
  const std::string bulletins = Door("TARVLEAG.TXT").string() + ", " +
                                Door("TARVLEAG.ANS").string() + ", " +
                                Door("TARVLEAG.JSON").string();
  EXPECT_EQ(LeagueEventSummary(report),
            "League: took 1 packet of 2 results; set 1 packet aside; forwarded 2 packets in 3 "
            "bundles; sent 1 packet of 1 result; wrote " + bulletins);
  // One bundle for each member, its own packet and member 2's in it.
  EXPECT_EQ(Files("box3"), std::vector<std::string>{"00000001.TLB"});
  const std::string bundle = ReadBytes(Dir / "box3" / "00000001.TLB");
  EXPECT_NE(bundle.find("\r\nPacket 01000001.TLP "), std::string::npos);
  EXPECT_NE(bundle.find("\r\nPacket 02000001.TLP "), std::string::npos);
  EXPECT_EQ(LeagueEventSummary(RunLeagueEvent()), "League up to date");
  // A bulletin the sysop deleted is the only one written again.
  fs::remove(Door("TARVLEAG.ANS"));
  EXPECT_EQ(LeagueEventSummary(RunLeagueEvent()), "League: wrote " + Door("TARVLEAG.ANS").string());
}

TEST_F(LeagueEvent, BulletinsAreWrittenOnlyWhenTheyAreOutOfDate) {
  Join(2);
  WriteBytes(In("03000001.TLP"), PacketOf(3, 1, {Result("March", 500)}));
  EXPECT_EQ(RunLeagueEvent().Written.size(), 3u);
  // A packet that changes the record but no standing: taken, nothing written.
  WriteBytes(In("03000002.TLP"), PacketOf(3, 2, {Result("January", 1, {1, 5, 2026})}));
  EXPECT_EQ(LeagueEventSummary(RunLeagueEvent()), "League: took 1 packet of 1 result");
  // Nor by an own result that places nowhere new... once it does, they are,
  // as it is queued (it is in the board's own standings from then on).
  std::string reason;
  ASSERT_TRUE(QueueLeagueResult(Result("Own", 1, {1, 6, 2026}), reason));
  EXPECT_EQ(LeagueEventSummary(RunLeagueEvent()), "League: sent 1 packet of 1 result");
  ASSERT_TRUE(QueueLeagueResult(Result("Own", 600), reason));
  EXPECT_NE(ReadBytes(Door("TARVLEAG.TXT")).find("Own"), std::string::npos);
  EXPECT_EQ(LeagueEventSummary(RunLeagueEvent()), "League: sent 1 packet of 1 result");
}

TEST_F(LeagueEvent, TheMonthRollsOverAndAFailureIsSaidOnceWithItsFile) {
  Join(2);
  WriteBytes(In("03000001.TLP"), PacketOf(3, 1, {Result("March", 500)}));
  RunLeagueEvent();
  SetDate({4, 2, 2026});
  EXPECT_EQ(LeagueEventSummary(RunLeagueEvent()),
            "League: rolled over to 4/2026; wrote " + Door("TARVLEAG.TXT").string() + ", " +
                Door("TARVLEAG.ANS").string() + ", " + Door("TARVLEAG.JSON").string());

  // Without the roster neither the import nor the send can run: the reason
  // is given once.
  fs::remove(Door("TARVLEAG.ROS"));
  const LeagueEventReport report = RunLeagueEvent();
  EXPECT_EQ(report.Error, Door("TARVLEAG.ROS").string() + ": no such file");
  EXPECT_EQ(LeagueEventSummary(report), "League: nothing done");

  // A reason of the whole file follows its path after a colon, as every
  // other does; one of a line names the line.
  WriteBytes(Door("TARVLEAG.ROS"), "; nothing yet\r\n");
  EXPECT_EQ(RunLeagueEvent().Error, Door("TARVLEAG.ROS").string() + ": no \"League\" line");
  WriteBytes(Door("TARVLEAG.ROS"), "League 7\r\n1 x\r\n");
  EXPECT_EQ(RunLeagueEvent().Error,
            Door("TARVLEAG.ROS").string() +
                " line 2: node 1: the public key is not 64 hexadecimal digits");
}

TEST_F(LeagueEvent, FilesTheMailerHasNotSentForADayAreSaidWithTheirBox) {
  // A packet or bundle that waits in a box for more than a day: the link is
  // stalled (a mailer that cannot read it, a link that fails). Said on each
  // event, with the box, until the mailer takes it; hidden files and
  // others' files are not the league's to judge.
  const auto age = [this](const std::string& box, const std::string& name, int hours) {
    WriteBytes(Dir / box / name, "waiting");
    fs::last_write_time(Dir / box / name,
                        fs::file_time_type::clock::now() - std::chrono::hours(hours));
  };
  Join(2);
  age("out", "02000001.TLP", 23);
  age("out", ".02000002.TLP", 50);
  age("out", "NOTES.TXT", 50);
  EXPECT_EQ(RunLeagueEvent().Error, "");
  age("out", "02000001.TLP", 25);
  const std::string said = "Outbound directory " + (Dir / "out").string() +
                           ": 1 file has waited there more than a day (02000001.TLP for 1 day): "
                           "the mailer does not send it";
  const LeagueEventReport report = RunLeagueEvent();
  EXPECT_EQ(report.Error, said);
  EXPECT_EQ(LeagueEventSummary(report), "League: nothing done");
  EXPECT_NE(Log().find("League files waiting at 12:0:0  3/10/2026.\r\n" + said + "\r\n"),
            std::string::npos)
      << Log();

  Join(1);
  age("box3", "03000001.TLP", 49);
  age("box3", "02000001.TLP", 73);
  age("box4", "02000001.TLP", 2);
  EXPECT_EQ(RunLeagueEvent().Error,
            "Outbound directory of member 3 " + (Dir / "box3").string() +
                ": 2 files have waited there more than a day (02000001.TLP for 3 days): the "
                "mailer does not send them");
}

}  // namespace
}  // namespace tarv
