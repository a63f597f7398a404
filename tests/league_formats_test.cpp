// The league's files as text: the settings and the roster (refused calmly
// with a reason), the secret key file, packets byte by byte with their
// signatures and file names, the league record and the outgoing state, the
// sequences taken, and the standings' ranking and months.
#include <gtest/gtest.h>

#include "tests/league_fixture.h"

namespace tarv {
namespace {

using test::KeyOf;
using test::March10;
using test::PacketOf;
using test::Result;

// --- settings and roster ------------------------------------------------------

struct TextCase {
  std::string Text;
  const char* Reason;  // "" when the text is good
};

std::string SettingsRefusal(std::string_view text) {
  LeagueSettings settings;
  std::string reason;
  return ParseLeagueSettings(text, settings, reason) ? "" : reason;
}

std::string RosterRefusal(std::string_view text) {
  LeagueRoster roster;
  std::string reason;
  return ParseLeagueRoster(text, roster, reason) ? "" : reason;
}

TEST(LeagueSettingsFile, ReadOrRefusedWithItsReason) {
  const std::vector<TextCase> cases = {
        TextCase{"; a member\r\nnode 12\r\nLEAGUE 7\r\n  Inbound   /in/ \r\nOutbound C:\\out\r\n"
                 "# comment\r\nQuarantine /bad\rAddress 21:3/120\n",
                 ""},
        TextCase{"Node 1\nLeague 7\nInbound /in\nQuarantine /bad\nMember 2 /b2\nMember 3 /b3\n",
                 ""},
        TextCase{"Node 1\nLeague 7\nInbound /in\nQuarantine /bad\n", ""},  // a hub of none yet
        TextCase{"Node 0\nLeague 7\n", "line 1: \"Node\" must be a number from 1 to 999"},
        TextCase{"Node 1000\n", "line 1: \"Node\" must be a number from 1 to 999"},
        TextCase{"Node 12\nLeague x7\n", "line 2: \"League\" must be a number from 1 to 999"},
        TextCase{"Node 12\nNode 13\n", "line 2: \"Node\" given twice"},
        TextCase{"Node 12\nLeague\n", "line 2: \"League\" without a value"},
        TextCase{"Nodes 12\n", "line 1: unknown setting \"Nodes\""},
        TextCase{"Node 12\nLeague 7\nOutbound /out\nQuarantine /bad\n", "no \"Inbound\" line"},
        TextCase{"Node 12\nLeague 7\nInbound /in\nQuarantine /bad\n",
                 "no \"Outbound\" line (a member's box to the hub)"},
        TextCase{"Node 1\nLeague 7\nInbound /in\nOutbound /out\nQuarantine /bad\n",
                 "the hub (node 1) sends through its \"Member\" lines, not \"Outbound\""},
        TextCase{"Node 12\nLeague 7\nInbound /in\nOutbound /out\nQuarantine /bad\nMember 2 /b\n",
                 "\"Member\" lines belong in the hub's settings (node 1)"},
        TextCase{"Node 1\nMember 1 /b\n",
                 "line 2: \"Member\" takes a member's node number (2-999) and its box"},
        TextCase{"Node 1\nMember 2 /b\nMember 2 /c\n", "line 3: member 2 given twice"},
        TextCase{"Node 12\nLeague 7\nInbound /in/\nOutbound /out\nQuarantine /in\n",
                 "\"Quarantine\" must be another directory than \"Inbound\""},
        TextCase{"Address 21:3/120 home\n", "line 1: \"Address\" is one word, such as 21:3/120"},
        // An editor's byte order mark before the first line is no part of it.
        TextCase{"\xEF\xBB\xBFNode 12\nLeague 7\nInbound /in\nOutbound /out\nQuarantine /bad\n", ""},
        TextCase{"\xEF\xBB\xBF; comment\nNode 1\nLeague 7\nInbound /in\nQuarantine /bad\n", ""},
        TextCase{"Node 12\n\xEF\xBB\xBFLeague 7\n", "line 2: unknown setting \"\xEF\xBB\xBFLeague\""}};
  for (const TextCase& c : cases) EXPECT_EQ(SettingsRefusal(c.Text), c.Reason) << c.Text;
}

TEST(LeagueSettingsFile, DirectoriesTakeEitherSeparatorAndLoseATrailingOne) {
  LeagueSettings settings;
  std::string reason;
  ASSERT_TRUE(ParseLeagueSettings(
      "Node 12\nLeague 7\nInbound \\fido\\in\\\nOutbound /out//\nQuarantine /\n", settings, reason));
  EXPECT_EQ(settings.Inbound, "/fido/in");
  EXPECT_EQ(settings.Outbound, "/out");
  EXPECT_EQ(settings.Quarantine, "/");
  EXPECT_EQ(settings.OwnPacketBoxes(), std::vector<std::string>{"/out"});
  ASSERT_TRUE(ParseLeagueSettings(
      "Node 1\nLeague 7\nInbound /in\nQuarantine /bad\nMember 3 /b3\nMember 2 /b 2\n", settings,
      reason));
  EXPECT_EQ(settings.OwnPacketBoxes(), (std::vector<std::string>{"/b3", "/b 2"}));
  EXPECT_TRUE(settings.IsHub());
}

const std::string KeyHex = std::string(64, 'a');
const std::string OtherKeyHex = std::string(64, 'b');

const std::string GoodRoster = "; league 7\r\nLeague 7\r\n1 " + KeyHex + " 99:99/1 The Hub\r\n12 " +
                               OtherKeyHex + " - Ann's  Place \r\n";
const std::string TwiceRoster = "League 7\n1 " + KeyHex + " - A\n1 " + OtherKeyHex + " - B\n";
const std::string SameKeyRoster = "League 7\n1 " + KeyHex + " - A\n2 " + KeyHex + " - B\n";
const std::string ShortKeyRoster = "League 7\n1 abc - A\n";
const std::string NoNameRoster = "League 7\n1 " + KeyHex + " 99:99/1\n";
const std::string LongNameRoster = "League 7\n1 " + KeyHex + " - " + std::string(41, 'n') + "\n";
const std::string ControlNameRoster = "League 7\n1 " + KeyHex + " - A\x1b[2J\n";

TEST(LeagueRosterFile, ReadOrRefusedWithItsReason) {
  const std::vector<TextCase> cases = {
        TextCase{GoodRoster, ""}, TextCase{"League 7\n", ""},
        TextCase{"1 abc\n", "line 1: the roster begins with \"League\" and the league's number"},
        TextCase{"", "no \"League\" line"},
        TextCase{TwiceRoster, "line 3: node 1 is listed twice"},
        TextCase{SameKeyRoster, "line 3: nodes 1 and 2 have the same key"},
        TextCase{ShortKeyRoster,
                 "line 2: node 1: the public key is not 64 hexadecimal digits"},
        TextCase{NoNameRoster,
                 "line 2: node 1: a network address (or \"-\") and the board's name (1-40 "
                 "characters) must follow the key"},
        TextCase{LongNameRoster,
                 "line 2: node 1: a network address (or \"-\") and the board's name (1-40 "
                 "characters) must follow the key"},
        TextCase{ControlNameRoster,
                 "line 2: node 1: a network address (or \"-\") and the board's name (1-40 "
                 "characters) must follow the key"},
        TextCase{"League 7\n0 x - A\n",
                 "line 2: a board's line begins with its node number, 1-999"},
        TextCase{"League 7\n1 " + std::string(64, '0') + " - A\n",
                 "line 2: node 1: the public key is all zeros, no board's key"},
        TextCase{"\xEF\xBB\xBF" + GoodRoster, ""}};
  for (const TextCase& c : cases) EXPECT_EQ(RosterRefusal(c.Text), c.Reason) << c.Text;
}

TEST(LeagueRosterFile, BoardsAreFoundByNodeAndTheirLineComesBack) {
  LeagueRoster roster;
  std::string reason;
  ASSERT_TRUE(ParseLeagueRoster(GoodRoster, roster, reason)) << reason;
  EXPECT_EQ(roster.League, 7);
  ASSERT_EQ(roster.Boards.size(), 2u);
  const RosterBoard* board = roster.Find(12);
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->Name, "Ann's  Place");  // inner blanks kept, trailing ones dropped
  EXPECT_EQ(board->Address, "-");
  EXPECT_EQ(board->PublicKey[0], 0xbb);
  EXPECT_EQ(roster.Find(2), nullptr);
  EXPECT_EQ(RosterLine(*board), "12 " + OtherKeyHex + " - Ann's  Place");
  EXPECT_EQ(RosterLine(*roster.Find(1)), "1 " + KeyHex + " 99:99/1 The Hub");
}

// --- keys ------------------------------------------------------------------

TEST(LeagueKeys, SignaturesVerifyOnlyForTheirBytesAndTheirKey) {
  ASSERT_TRUE(LeagueCryptoReady());
  const LeagueSignature signature = SignLeagueBytes(KeyOf(12), "bytes");
  EXPECT_EQ(signature, SignLeagueBytes(KeyOf(12), "bytes"));  // the same every time
  EXPECT_TRUE(LeagueSignatureValid(PublicKeyOf(KeyOf(12)), "bytes", signature));
  EXPECT_FALSE(LeagueSignatureValid(PublicKeyOf(KeyOf(12)), "bytez", signature));
  EXPECT_FALSE(LeagueSignatureValid(PublicKeyOf(KeyOf(13)), "bytes", signature));
  LeagueSignature flipped = signature;
  flipped[10] ^= 1;
  EXPECT_FALSE(LeagueSignatureValid(PublicKeyOf(KeyOf(12)), "bytes", flipped));
  EXPECT_NE(NewLeagueSecretKey().Seed, NewLeagueSecretKey().Seed);
  EXPECT_EQ(PacketFingerprint("bytes").size(), 32u);
  EXPECT_NE(PacketFingerprint("bytes"), PacketFingerprint("bytez"));
}

TEST(LeagueKeys, KeyFileComesBackAndABadOneNeverShowsTheSecret) {
  LeagueSecretKey key;
  std::string reason;
  ASSERT_TRUE(ParseLeagueKeyFile(EncodeLeagueKeyFile(KeyOf(5)), key, reason)) << reason;
  EXPECT_EQ(key.Seed, KeyOf(5).Seed);
  const std::string seed(64, '5');
  for (const std::string& bad :
       {"Secret " + seed.substr(1), "Secret " + seed + "\nSecret " + seed, "Seed " + seed}) {
    EXPECT_FALSE(ParseLeagueKeyFile(bad, key, reason));
    EXPECT_EQ(reason.find("555"), std::string::npos) << reason;
  }
  EXPECT_FALSE(ParseLeagueKeyFile("; nothing\n", key, reason));
  EXPECT_EQ(reason, "no \"Secret\" line");
  EXPECT_FALSE(ParseLeagueKeyFile("; none yet\nSecret " + std::string(64, '0'), key, reason));
  EXPECT_EQ(reason, "line 2: the secret key is all zeros, no key");
  ASSERT_TRUE(ParseLeagueKeyFile("\xEF\xBB\xBF" + EncodeLeagueKeyFile(KeyOf(5)), key, reason));
  EXPECT_EQ(key.Seed, KeyOf(5).Seed);
}

// --- packets ---------------------------------------------------------------

TEST(LeaguePackets, TextIsReadableAndSignedOverEverythingButItsLastLine) {
  const std::string bytes =
      PacketOf(12, 345, {Result("Jane Doe", 15234), Result("", 7, {3, 6, 2026})});
  const std::string body =
      "TARVOLINE LEAGUE PACKET 1\r\nLeague 7\r\nNode 12\r\nSequence 345\r\n"
      "Result 2026-03-10 15234 Jane Doe\r\nResult 2026-03-06 7 \r\n";
  ASSERT_EQ(bytes.substr(0, body.size()), body);
  const LeagueSignature signature = SignLeagueBytes(KeyOf(12), body);
  EXPECT_EQ(bytes.substr(body.size()),
            "Signature " + HexText(signature.data(), signature.size()) + "\r\n");

  ReadPacket read;
  std::string reason;
  ASSERT_TRUE(ParsePacket(bytes, read, reason)) << reason;
  EXPECT_EQ(read.Body, body);
  EXPECT_EQ(read.Signature, signature);
  EXPECT_EQ(read.Packet.League, 7);
  EXPECT_EQ(read.Packet.Node, 12);
  EXPECT_EQ(read.Packet.Sequence, 345u);
  ASSERT_EQ(read.Packet.Results.size(), 2u);
  EXPECT_EQ(read.Packet.Results[0].Name, "Jane Doe");
  EXPECT_EQ(read.Packet.Results[0].Amount, 15234);
  EXPECT_EQ(read.Packet.Results[1].Name, "");
  EXPECT_EQ(read.Packet.Results[1].Date.Day, 6);
}

TEST(LeaguePackets, FullestPacketFitsItsSizeLimit) {
  std::vector<LeagueResult> results(PacketResultLimit,
                                    Result(std::string(40, '\xDB'), INT32_MAX, {12, 31, 2999}));
  const std::string bytes = PacketOf(999, MaxPacketSequence, results, 999);
  EXPECT_LE(bytes.size(), PacketSizeLimit);
  ReadPacket read;
  std::string reason;
  EXPECT_TRUE(ParsePacket(bytes, read, reason)) << reason;
  results.push_back(results.back());
  EXPECT_FALSE(ParsePacket(PacketOf(999, 1, results), read, reason));
  EXPECT_EQ(reason, "line 205: more than 200 results");
}

struct PacketCase {
  std::string Text;
  const char* Reason;
};

TEST(LeaguePackets, MalformedPacketsAreRefusedWithTheirReason) {
  const std::string good = PacketOf(12, 345, {Result("Ann", 500)});
  const size_t signatureAt = good.find("Signature");
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  std::string upperSignature = good, lfOnly;
  for (size_t i = signatureAt + 10; i < upperSignature.size(); ++i)
    if (upperSignature[i] >= 'a' && upperSignature[i] <= 'f') upperSignature[i] = char(upperSignature[i] - 32);
  for (char c : good)
    if (c != '\r') lfOnly.push_back(c);
  const std::vector<PacketCase> cases = {
      {"", "not a league packet (its first line is not \"TARVOLINE LEAGUE PACKET 1\")"},
      {"\x89PNG\r\n\x1a\n", "not a league packet (its first line is not \"TARVOLINE LEAGUE PACKET 1\")"},
      {good.substr(0, signatureAt), "cut short: it does not end with its Signature line"},
      {good.substr(0, good.size() - 2), "cut short: it does not end with its Signature line"},
      {good.substr(0, good.size() - 10) + "\r\n",
       "the signature is not 128 lower-case hexadecimal digits"},
      // As the writer spells them: lower-case digits, CR LF line ends.
      {upperSignature, "the signature is not 128 lower-case hexadecimal digits"},
      {replaced("Sequence 345\r\n", "Sequence 345\n"), "line 4: it does not end in CR LF"},
      {lfOnly, "line 1: it does not end in CR LF"},
      {good.substr(0, good.size() - 2) + "\n", "line 6: it does not end in CR LF"},
      {good + "Result 2026-03-10 1 x\r\n", "cut short: it does not end with its Signature line"},
      {replaced("League 7", "League 0"),
       "lines 2-4 are not League, Node and Sequence with numbers in range, or no result follows"},
      {replaced("Node 12", "Node 1000"),
       "lines 2-4 are not League, Node and Sequence with numbers in range, or no result follows"},
      {replaced("Sequence 345", "Sequence 0"),
       "lines 2-4 are not League, Node and Sequence with numbers in range, or no result follows"},
      {replaced("Result 2026-03-10 500 Ann\r\n", ""),
       "lines 2-4 are not League, Node and Sequence with numbers in range, or no result follows"},
      {replaced("Result ", "Score "), "line 5: not a Result line"},
      {replaced("Result ", "Result\t"), "line 5: not a Result line"},
      {replaced("2026-03-10", "2026-02-30"),
       "line 5: the date is not a day from 1980-01-01 to 2999-12-31"},
      {replaced("2026-03-10", "1979-12-31"),
       "line 5: the date is not a day from 1980-01-01 to 2999-12-31"},
      {replaced(" 500 ", " 0 "), "line 5: the amount is not a number from 1 to 2147483647"},
      {replaced(" 500 ", " 2147483648 "), "line 5: the amount is not a number from 1 to 2147483647"},
      {replaced(" 500 ", " -5 "), "line 5: the amount is not a number from 1 to 2147483647"},
      {replaced(" 500 ", " 0500 "), "line 5: the amount is not a number from 1 to 2147483647"},
      {replaced("Node 12", "Node 012"),
       "lines 2-4 are not League, Node and Sequence with numbers in range, or no result follows"},
      {replaced(" 500 Ann", " 500"), "line 5: not a date, an amount and a name"},
      {replaced("Ann", std::string(41, 'A')),
       "line 5: the name is longer than 40 characters or holds control characters"},
      {replaced("Ann", "A\x1b[2Jn"),
       "line 5: the name is longer than 40 characters or holds control characters"},
      {std::string(PacketSizeLimit + 1, 'x'), "larger than 16384 bytes"},
  };
  for (const PacketCase& c : cases) {
    ReadPacket read;
    std::string reason;
    EXPECT_FALSE(ParsePacket(c.Text, read, reason)) << c.Reason;
    EXPECT_EQ(reason, c.Reason);
  }
}

TEST(LeaguePackets, FileNamesAreEightPlusThreeAndUniquePerSenderAndSequence) {
  EXPECT_EQ(PacketFileName(12, 345), "0C00009L.TLP");
  EXPECT_EQ(PacketFileName(1, 1), "01000001.TLP");
  EXPECT_EQ(PacketFileName(999, MaxPacketSequence), "RRGJDGXR.TLP");
  EXPECT_NE(PacketFileName(12, 36), PacketFileName(13, 0));

  for (const char* name : {"0C00009L.TLP", "0c00009l.tlp", "0C00009L.TLP.1", "0C00009L.TL0",
                           "..\\..\\TARV.TLP", "x.Tlp"})
    EXPECT_TRUE(LooksLikePacketName(name)) << name;
  for (const char* name : {"0C00009L.PKT", "0C00009L.TLP.tmpAb12Cd", "0C00009L.TLPX", "TLP",
                           "0C00009L.TLP.", ".0C00009L.TLP.tmp123456", "a.tl"})
    EXPECT_FALSE(LooksLikePacketName(name)) << name;

  EXPECT_EQ(PacketNameFault("0C00009L.TLP"), "");
  EXPECT_EQ(PacketNameFault("0C00009L.TLP.1"), "");
  for (const char* name : {"..\\..\\TARV.TLP", "C:\\DOOR\\X.TLP", ".X.TLP", "a:b.tlp"})
    EXPECT_EQ(PacketNameFault(name), "the file name has a path in it") << name;
  EXPECT_EQ(PacketNameFault("A B.TLP"), "the file name has blanks or control characters");
  EXPECT_EQ(PacketNameFault("A\nB.TLP"), "the file name has blanks or control characters");
}

// --- the record and the outgoing state ------------------------------------------

TEST(LeagueRecordFile, RecordComesBackWholeAndOnlyEntriesWithResultsAreWritten) {
  LeagueRecord record = EmptyLeagueRecord(7, March10);
  EnterLeagueResult(record, Result("Jane Doe", 15234), 12, March10);
  EnterLeagueResult(record, Result(" Bob ", 900, {2, 27, 2026}), 3, March10);  // last month's
  record.BoardNames = {{12, "The Example BBS"}, {3, "Third"}};
  MarkLeagueSequenceSeen(record, 12, 1);
  MarkLeagueSequenceSeen(record, 12, 3);
  record.Taken.push_back({std::string(32, 'f'), "0C000003.TLP"});
  const std::string text = EncodeLeagueRecord(record);
  EXPECT_EQ(text,
            "TARVOLINE LEAGUE RECORD 1\r\nLeague 7\r\nBoard 3 Third\r\nBoard 12 The Example BBS\r\n"
            "Entry 1 12 2026-03-10 15234 Jane Doe\r\nEntry 21 3 2026-02-27 900  Bob \r\n"
            "Entry 24 12 2026-03-10 15234 Jane Doe\r\nSeen 12 1 3\r\n"
            "Taken ffffffffffffffffffffffffffffffff 0C000003.TLP\r\n");
  LeagueRecord read;
  std::string reason;
  ASSERT_TRUE(DecodeLeagueRecord(text, March10, read, reason)) << reason;
  EXPECT_EQ(EncodeLeagueRecord(read), text);
  EXPECT_EQ(read.BoardOf(1), "The Example BBS");
  EXPECT_EQ(read.BoardOf(21), "Third");
  EXPECT_EQ(read.BoardOf(2), "");
  EXPECT_EQ(read.Standings.At(2).DateMonth, 3);  // cleared on the day given
}

TEST(LeagueRecordFile, DamagedRecordsAreRefusedWithTheLine) {
  const std::string head = "TARVOLINE LEAGUE RECORD 1\r\nLeague 7\r\n";
  const std::vector<PacketCase> cases = {
      {"", "it does not begin with \"TARVOLINE LEAGUE RECORD 1\" and its League line"},
      {"TARVOLINE LEAGUE RECORD 1\r\nLeague 1000\r\n",
       "it does not begin with \"TARVOLINE LEAGUE RECORD 1\" and its League line"},
      {head + "Entry 25 1 2026-03-10 5 x\r\n",
       "line 3: not an entry's place, board and result"},
      {head + "Entry 1 1 2026-03-10 0 x\r\n",
       "line 3: not an entry's place, board and result (the amount is not a number from 1 to "
       "2147483647)"},
      {head + "Entry 1 1 2026-03-10 5 x\r\nEntry 1 1 2026-03-10 5 x\r\n",
       "line 4: not an entry's place, board and result"},
      {head + "Seen 12\r\n", "line 3: not a node and the sequences taken from it"},
      {head + "Seen 12 1\r\nSeen 12 2\r\n", "line 4: not a node and the sequences taken from it"},
      {head + "Taken abc X.TLP\r\n", "line 3: not a packet's fingerprint and file name"},
      {head + "Board 0 Zero\r\n", "line 3: not a board's number and name"},
      {head + "garbage\r\n", "line 3: not a line of the league record"},
  };
  for (const PacketCase& c : cases) {
    LeagueRecord record;
    std::string reason;
    EXPECT_FALSE(DecodeLeagueRecord(c.Text, March10, record, reason)) << c.Reason;
    EXPECT_EQ(reason, c.Reason);
  }
}

TEST(LeagueRecordFile, OutgoingStateComesBackAndRefusesWhatCannotBe) {
  LeagueOutbox outbox;
  outbox.NextSequence = 346;
  outbox.PlacingSequence = 345;
  outbox.PlacingCount = 1;
  outbox.Queue = {Result("Jane Doe", 15234), Result("Bob", 9)};
  const std::string text = EncodeLeagueOutbox(outbox);
  EXPECT_EQ(text,
            "TARVOLINE LEAGUE OUTBOX 1\r\nNext 346\r\nPlacing 345 1\r\n"
            "Result 2026-03-10 15234 Jane Doe\r\nResult 2026-03-10 9 Bob\r\n");
  LeagueOutbox read;
  std::string reason;
  ASSERT_TRUE(DecodeLeagueOutbox(text, read, reason)) << reason;
  EXPECT_EQ(EncodeLeagueOutbox(read), text);
  EXPECT_FALSE(DecodeLeagueOutbox("TARVOLINE LEAGUE OUTBOX 1\r\nNext 3\r\nPlacing 2 1\r\n", read,
                                  reason));
  EXPECT_EQ(reason, "the packet being placed holds more results than are queued");
  EXPECT_FALSE(DecodeLeagueOutbox("TARVOLINE LEAGUE OUTBOX 1\r\nNext 3\r\nPlacing 3 0\r\n", read,
                                  reason));
  EXPECT_EQ(reason, "line 3: not the sequence and result count of a packet being placed");
  EXPECT_FALSE(DecodeLeagueOutbox("TARVOLINE LEAGUE OUTBOX 1\r\n", read, reason));
}

TEST(LeagueRecordFile, SequencesTakenAreKeptAsAnUnbrokenRunAndTheFewAboveIt) {
  LeagueRecord record = EmptyLeagueRecord(7, March10);
  EXPECT_FALSE(LeagueSequenceSeen(record, 5, 1));
  for (uint32_t sequence : {2u, 1u, 4u, 3u, 7u}) MarkLeagueSequenceSeen(record, 5, sequence);
  EXPECT_EQ(record.Seen[5].Floor, 4u);
  EXPECT_EQ(record.Seen[5].Above, std::set<uint32_t>{7u});
  for (uint32_t sequence : {1u, 4u, 7u}) EXPECT_TRUE(LeagueSequenceSeen(record, 5, sequence));
  for (uint32_t sequence : {5u, 6u, 8u}) EXPECT_FALSE(LeagueSequenceSeen(record, 5, sequence));
  EXPECT_FALSE(LeagueSequenceSeen(record, 6, 1));  // per sender
  // A packet that never comes: past 256 above the run, the gap is given up.
  for (uint32_t sequence = 8; sequence <= 6 + SeenAboveLimit; ++sequence)
    MarkLeagueSequenceSeen(record, 5, sequence);
  EXPECT_EQ(record.Seen[5].Floor, 4u);
  EXPECT_EQ(record.Seen[5].Above.size(), SeenAboveLimit);
  MarkLeagueSequenceSeen(record, 5, 7 + SeenAboveLimit);
  EXPECT_EQ(record.Seen[5].Floor, 7 + SeenAboveLimit);
  EXPECT_TRUE(record.Seen[5].Above.empty());
  EXPECT_TRUE(LeagueSequenceSeen(record, 5, 5));  // given up: taken as seen
}

// --- standings -------------------------------------------------------------

std::vector<std::pair<int32_t, int>> ListOf(const LeagueRecord& record, int first, int last) {
  std::vector<std::pair<int32_t, int>> out;
  for (int place = first; place <= last; ++place)
    if (record.Standings.At(place).Amount > 0)
      out.emplace_back(record.Standings.At(place).Amount, record.EntryNodes[size_t(place - 1)]);
  return out;
}

TEST(LeagueStandings, ResultsRankAsInTheLocalHallOfFameAndKeepTheirBoards) {
  LeagueRecord record = EmptyLeagueRecord(7, March10);
  EXPECT_EQ(EnterLeagueResult(record, Result("a", 500), 2, March10), 1);
  EXPECT_EQ(EnterLeagueResult(record, Result("b", 700), 3, March10), 1);
  EXPECT_EQ(EnterLeagueResult(record, Result("c", 500), 4, March10), 3);  // below the equal one
  EXPECT_EQ(ListOf(record, 1, 20), (std::vector<std::pair<int32_t, int>>{{700, 3}, {500, 2}, {500, 4}}));
  EXPECT_EQ(ListOf(record, 24, 24), (std::vector<std::pair<int32_t, int>>{{700, 3}}));
  for (int i = 0; i < 17; ++i) EnterLeagueResult(record, Result("f", 100), 2, March10);
  EXPECT_EQ(EnterLeagueResult(record, Result("g", 100), 3, March10), 0);  // equals place 20
  EXPECT_EQ(EnterLeagueResult(record, Result("h", 101), 3, March10), 4);
  EXPECT_EQ(record.EntryNodes[19], 2);
  EXPECT_EQ(record.Standings.At(20).Amount, 100);
}

TEST(LeagueStandings, LateResultsOfLastMonthEnterItsTopThreeOlderOnesOnlyTheBest) {
  LeagueRecord record = EmptyLeagueRecord(7, {2, 20, 2026});
  EnterLeagueResult(record, Result("feb1", 300, {2, 1, 2026}), 2, {2, 20, 2026});
  EnterLeagueResult(record, Result("feb2", 200, {2, 2, 2026}), 3, {2, 20, 2026});
  EXPECT_FALSE(RollOverLeague(record, {2, 28, 2026}));
  ASSERT_TRUE(RollOverLeague(record, March10));
  EXPECT_EQ(ListOf(record, 1, 20).size(), 0u);
  EXPECT_EQ(ListOf(record, 21, 23), (std::vector<std::pair<int32_t, int>>{{300, 2}, {200, 3}}));
  EXPECT_FALSE(RollOverLeague(record, March10));  // nothing this month yet: no rollover again

  // February's results arriving in March: into last month's three.
  EXPECT_EQ(EnterLeagueResult(record, Result("late", 250, {2, 28, 2026}), 4, March10), 22);
  EXPECT_EQ(EnterLeagueResult(record, Result("later", 100, {2, 28, 2026}), 4, March10), 0);
  EXPECT_EQ(ListOf(record, 21, 23),
            (std::vector<std::pair<int32_t, int>>{{300, 2}, {250, 4}, {200, 3}}));
  // January's: only the best ever.
  EXPECT_EQ(EnterLeagueResult(record, Result("jan", 299, {1, 5, 2026}), 4, March10), 0);
  EXPECT_EQ(EnterLeagueResult(record, Result("jan", 301, {1, 5, 2026}), 4, March10), 24);
  EXPECT_EQ(ListOf(record, 24, 24), (std::vector<std::pair<int32_t, int>>{{301, 4}}));
  EXPECT_EQ(ListOf(record, 1, 20).size(), 0u);

  // A month nobody played rolls nothing; a late result of that month then
  // begins last month's three afresh.
  EXPECT_FALSE(RollOverLeague(record, {4, 2, 2026}));
  EXPECT_EQ(EnterLeagueResult(record, Result("mar", 50, {3, 31, 2026}), 3, {4, 2, 2026}), 21);
  EXPECT_EQ(ListOf(record, 21, 23), (std::vector<std::pair<int32_t, int>>{{50, 3}}));
}

TEST(LeagueStandings, MonthsCompareWithTheirYears) {
  EXPECT_EQ(MonthOfResult({3, 1, 2026}, March10), ResultMonth::ThisMonth);
  EXPECT_EQ(MonthOfResult({2, 28, 2026}, March10), ResultMonth::LastMonth);
  EXPECT_EQ(MonthOfResult({12, 31, 2025}, {1, 1, 2026}), ResultMonth::LastMonth);
  EXPECT_EQ(MonthOfResult({3, 10, 2025}, March10), ResultMonth::Earlier);
  EXPECT_EQ(MonthOfResult({4, 1, 2026}, {3, 31, 2026}), ResultMonth::Later);
  EXPECT_EQ(DayIndex({3, 1, 2024}) - DayIndex({2, 28, 2024}), 2);  // a leap year
  EXPECT_EQ(DayIndex({1, 1, 2026}) - DayIndex({12, 31, 2025}), 1);
}

}  // namespace
}  // namespace tarv
