// The league's files as text: the settings and the roster (refused calmly
// with a reason), the secret key file, packets and bundles byte by byte with
// their signatures and file names, the league record and the outgoing state,
// the sequences and results taken, and the standings' ranking and months.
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
  // The whole file as it would lie on disk, line ends included, since the numbers in the refusals
  // count these lines, comments too.
  std::string Text;
  const char* Reason;  // "" when the text is good
};

// Turns a parse into one comparable string, "" for accepted text and otherwise the parser's own
// reason, so that good and bad cases can share one table and one EXPECT_EQ. The settings read are
// dropped here; their values are checked in a test of their own.
std::string SettingsRefusal(std::string_view text) {
  LeagueSettings settings;
  std::string reason;
  return ParseLeagueSettings(text, settings, reason) ? "" : reason;
}

// The roster's counterpart of SettingsRefusal, with the same convention that "" means accepted.
std::string RosterRefusal(std::string_view text) {
  LeagueRoster roster;
  std::string reason;
  return ParseLeagueRoster(text, roster, reason) ? "" : reason;
}

TEST(LeagueSettingsFile, ReadOrRefusedWithItsReason) {
  // A fault in a line is reported with that line's number and comes before the rules about the
  // file as a whole: "Node 0" is refused for its number although Inbound is missing too. Limits
  // are tried just outside their range, such as node 1296 against 1295 and batch 1441 against
  // 1440. The "/in/" and "/in" case shows that directories are compared after the trailing
  // separator is dropped. A byte order mark is skipped at the start of the text only; before a
  // later line it becomes part of the keyword, which is then unknown.
  const std::vector<TextCase> cases = {
        TextCase{"; a member\r\nnode 12\r\nLEAGUE 7\r\n  Inbound   /in/ \r\nOutbound C:\\out\r\n"
                 "# comment\r\nQuarantine /bad\rAddress 21:3/120\n",
                 ""},
        TextCase{"Node 1\nLeague 7\nInbound /in\nQuarantine /bad\nMember 2 /b2\nMember 3 /b3\n",
                 ""},
        TextCase{"Node 1\nLeague 7\nInbound /in\nQuarantine /bad\n", ""},  // a hub of none yet
        TextCase{"Node 0\nLeague 7\n", "line 1: \"Node\" must be a number from 1 to 1295"},
        TextCase{"Node 1296\n", "line 1: \"Node\" must be a number from 1 to 1295"},
        TextCase{"Node 12\nLeague 1000\n", "line 2: \"League\" must be a number from 1 to 999"},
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
                 "line 2: \"Member\" takes a member's node number (2-1295) and its box"},
        TextCase{"Node 1\nMember 2 /b\nMember 2 /c\n", "line 3: member 2 given twice"},
        TextCase{"Node 12\nLeague 7\nInbound /in/\nOutbound /out\nQuarantine /in\n",
                 "\"Quarantine\" must be another directory than \"Inbound\""},
        TextCase{"Address 21:3/120 home\n", "line 1: \"Address\" is one word, such as 21:3/120"},
        TextCase{"Node 12\nLeague 7\nInbound /in\nOutbound /out\nQuarantine /bad\nbatch 0\n", ""},
        TextCase{"Node 12\nBatch 1441\n",
                 "line 2: \"Batch\" must be a number of minutes from 0 to 1440"},
        TextCase{"Node 12\nBatch -1\n",
                 "line 2: \"Batch\" must be a number of minutes from 0 to 1440"},
        // An editor's byte order mark before the first line is no part of it.
        TextCase{"\xEF\xBB\xBFNode 12\nLeague 7\nInbound /in\nOutbound /out\nQuarantine /bad\n", ""},
        TextCase{"\xEF\xBB\xBF; comment\nNode 1\nLeague 7\nInbound /in\nQuarantine /bad\n", ""},
        TextCase{"Node 12\n\xEF\xBB\xBFLeague 7\n", "line 2: unknown setting \"\xEF\xBB\xBFLeague\""}};
  // EXPECT rather than ASSERT lets the rest of the table run after a mismatch, and the streamed
  // text tells which case failed.
  for (const TextCase& c : cases) EXPECT_EQ(SettingsRefusal(c.Text), c.Reason) << c.Text;
}

TEST(LeagueSettingsFile, DirectoriesTakeEitherSeparatorAndLoseATrailingOne) {
  LeagueSettings settings;
  std::string reason;
  // The three paths cover the three shapes: backslashes with one trailing, a doubled trailing
  // slash, and the root, which must stay "/" because dropping its only separator would leave an
  // empty path.
  ASSERT_TRUE(ParseLeagueSettings(
      "Node 12\nLeague 7\nInbound \\fido\\in\\\nOutbound /out//\nQuarantine /\n", settings, reason));
  EXPECT_EQ(settings.Inbound, "/fido/in");
  EXPECT_EQ(settings.Outbound, "/out");
  EXPECT_EQ(settings.Quarantine, "/");
  // A member has one box for its packets, the way to the hub, so the list holds just Outbound.
  EXPECT_EQ(settings.OwnPacketBoxes(), std::vector<std::string>{"/out"});
  EXPECT_EQ(settings.BatchMinutes, 60);  // an hour when not given
  // The same object is parsed into again, now as a hub. The boxes checked next must be the Member
  // ones alone, so nothing of the first parse's "/out" may remain in them.
  ASSERT_TRUE(ParseLeagueSettings(
      "Node 1\nLeague 7\nInbound /in\nQuarantine /bad\nMember 3 /b3\nMember 2 /b 2\n", settings,
      reason));
  // The boxes come in the order of their lines, 3 before 2, not sorted by node, and a directory's
  // value runs to the end of the line, so the blank in "/b 2" is part of the path.
  EXPECT_EQ(settings.OwnPacketBoxes(), (std::vector<std::string>{"/b3", "/b 2"}));
  EXPECT_TRUE(settings.IsHub());
}

// 64 hexadecimal digits are the 32 bytes of a public key, here each 0xaa. The rosters below are
// built from these two strings, and globals of one source file are initialised in the order they
// are defined, so the keys must stay above them.
const std::string KeyHex = std::string(64, 'a');
const std::string OtherKeyHex = std::string(64, 'b');

// Holds in one text what a good roster may have: a comment before the League line, an address or
// "-" for none, and a name with an apostrophe, two inner blanks and a trailing one.
const std::string GoodRoster = "; league 7\r\nLeague 7\r\n1 " + KeyHex + " 99:99/1 The Hub\r\n12 " +
                               OtherKeyHex + " - Ann's  Place \r\n";
// The two lines for node 1 carry different keys, so the repeated node number is the only thing
// wrong; the next roster turns this round, with two nodes and one key.
const std::string TwiceRoster = "League 7\n1 " + KeyHex + " - A\n1 " + OtherKeyHex + " - B\n";
const std::string SameKeyRoster = "League 7\n1 " + KeyHex + " - A\n2 " + KeyHex + " - B\n";
const std::string ShortKeyRoster = "League 7\n1 abc - A\n";
const std::string NoNameRoster = "League 7\n1 " + KeyHex + " 99:99/1\n";
// 41 characters, one more than a board's name may have.
const std::string LongNameRoster = "League 7\n1 " + KeyHex + " - " + std::string(41, 'n') + "\n";
// ESC [2J is the ANSI sequence that clears the screen. A name with it would act on a terminal
// instead of being shown, so control characters are refused in names.
const std::string ControlNameRoster = "League 7\n1 " + KeyHex + " - A\x1b[2J\n";

TEST(LeagueRosterFile, ReadOrRefusedWithItsReason) {
  // A roster with no boards is good, but the League line must come before any board's line: "1
  // abc" is refused for its place, before its short key is looked at. A missing name, one too long
  // and one with control characters share a single reason, which states the whole form expected
  // after the key.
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
                 "line 2: a board's line begins with its node number, 1-1295"},
        TextCase{"League 7\n1 " + std::string(64, '0') + " - A\n",
                 "line 2: node 1: the public key is all zeros, no board's key"},
        TextCase{"\xEF\xBB\xBF" + GoodRoster, ""}};
  for (const TextCase& c : cases) EXPECT_EQ(RosterRefusal(c.Text), c.Reason) << c.Text;
}

TEST(LeagueRosterFile, BoardsAreFoundByNodeAndTheirLineComesBack) {
  LeagueRoster roster;
  std::string reason;
  // ASSERT, because everything after it looks into the roster that this call fills.
  ASSERT_TRUE(ParseLeagueRoster(GoodRoster, roster, reason)) << reason;
  EXPECT_EQ(roster.League, 7);
  ASSERT_EQ(roster.Boards.size(), 2u);
  // Find takes a node number, not a position: node 12 is the second board listed. For a node that
  // is not in the roster it gives a null pointer, as the lookup of node 2 shows, so callers must
  // check before they use the result.
  const RosterBoard* board = roster.Find(12);
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->Name, "Ann's  Place");  // inner blanks kept, trailing ones dropped
  EXPECT_EQ(board->Address, "-");
  // The first two digits "bb" make the first byte, so the key is held as binary and not as its
  // text.
  EXPECT_EQ(board->PublicKey[0], 0xbb);
  EXPECT_EQ(roster.Find(2), nullptr);
  // RosterLine writes the line without its CR LF and with the trailing blank gone, so it equals
  // the text read except for those. The "-" is written back for a board without an address.
  EXPECT_EQ(RosterLine(*board), "12 " + OtherKeyHex + " - Ann's  Place");
  EXPECT_EQ(RosterLine(*roster.Find(1)), "1 " + KeyHex + " 99:99/1 The Hub");
}

// --- keys ------------------------------------------------------------------

TEST(LeagueKeys, SignaturesVerifyOnlyForTheirBytesAndTheirKey) {
  // Stops the test when the crypto library is not ready, since no signature below would mean
  // anything then.
  ASSERT_TRUE(LeagueCryptoReady());
  const LeagueSignature signature = SignLeagueBytes(KeyOf(12), "bytes");
  // The packet tests rest on this: they sign a body a second time and compare the bytes, which
  // works only if the same key and text give the same signature.
  EXPECT_EQ(signature, SignLeagueBytes(KeyOf(12), "bytes"));  // the same every time
  EXPECT_TRUE(LeagueSignatureValid(PublicKeyOf(KeyOf(12)), "bytes", signature));
  EXPECT_FALSE(LeagueSignatureValid(PublicKeyOf(KeyOf(12)), "bytez", signature));
  EXPECT_FALSE(LeagueSignatureValid(PublicKeyOf(KeyOf(13)), "bytes", signature));
  LeagueSignature flipped = signature;
  // Changes a single bit of one byte, the smallest damage there is, and the signature must already
  // fail.
  flipped[10] ^= 1;
  EXPECT_FALSE(LeagueSignatureValid(PublicKeyOf(KeyOf(12)), "bytes", flipped));
  // Unlike KeyOf, which gives the same seed in every run, two new keys must differ from each
  // other.
  EXPECT_NE(NewLeagueSecretKey().Seed, NewLeagueSecretKey().Seed);
  // 32 characters is also the length of the fingerprint that the league record keeps in its Taken
  // lines.
  EXPECT_EQ(PacketFingerprint("bytes").size(), 32u);
  EXPECT_NE(PacketFingerprint("bytes"), PacketFingerprint("bytez"));
}

TEST(LeagueKeys, KeyFileComesBackAndABadOneNeverShowsTheSecret) {
  LeagueSecretKey key;
  std::string reason;
  ASSERT_TRUE(ParseLeagueKeyFile(EncodeLeagueKeyFile(KeyOf(5)), key, reason)) << reason;
  EXPECT_EQ(key.Seed, KeyOf(5).Seed);
  const std::string seed(64, '5');
  // The seed one digit short, the line given twice, and a wrong keyword. In each of them the
  // secret is in the text being refused, so a reason that quoted the line would give it away.
  for (const std::string& bad :
       {"Secret " + seed.substr(1), "Secret " + seed + "\nSecret " + seed, "Seed " + seed}) {
    EXPECT_FALSE(ParseLeagueKeyFile(bad, key, reason));
    // Three fives in a row are enough to prove a leak, because the seed is nothing but fives. The
    // wording of the reason is left open here.
    EXPECT_EQ(reason.find("555"), std::string::npos) << reason;
  }
  EXPECT_FALSE(ParseLeagueKeyFile("; nothing\n", key, reason));
  EXPECT_EQ(reason, "no \"Secret\" line");
  // The last line has no line end and is still read, since the complaint is about its value. A
  // seed of zeros is refused although it has the right length and digits.
  EXPECT_FALSE(ParseLeagueKeyFile("; none yet\nSecret " + std::string(64, '0'), key, reason));
  EXPECT_EQ(reason, "line 2: the secret key is all zeros, no key");
  ASSERT_TRUE(ParseLeagueKeyFile("\xEF\xBB\xBF" + EncodeLeagueKeyFile(KeyOf(5)), key, reason));
  EXPECT_EQ(key.Seed, KeyOf(5).Seed);
}

// --- packets ---------------------------------------------------------------

TEST(LeaguePackets, TextIsReadableAndSignedOverEverythingButItsLastLine) {
  // As this door writes it, each result with its identity; and as doors
  // before bundles wrote it, without (still read).
  struct Form {
    std::string Bytes;
    // What the signature covers: the text from the first line up to the Signature line, with its
    // line ends.
    std::string Body;
    // 0 for the first version, which has no Follows line.
    uint64_t Follows;
    // 0 for each result of the first version, whose Result lines carry no identity.
    std::vector<uint64_t> Ids;
  };
  // The second result has an empty name, and its line still ends with the blank after the amount.
  // That blank tells an empty name from a missing one: "7 " is a result without a name, while a
  // line that stops at the amount is refused as malformed.
  const std::vector<Form> forms = {
      {test::IdPacketOf(12, 345, 1773140000000,
                        {test::IdResult(1773142800123, "Jane Doe", 15234),
                         test::IdResult(1773142800124, "", 7, {3, 6, 2026})}),
       "TARVOLINE LEAGUE PACKET 2\r\nLeague 7\r\nNode 12\r\nSequence 345\r\n"
       "Follows 1773140000000\r\nResult 1773142800123 2026-03-10 15234 Jane Doe\r\n"
       "Result 1773142800124 2026-03-06 7 \r\n",
       1773140000000,
       {1773142800123, 1773142800124}},
      {PacketOf(12, 345, {Result("Jane Doe", 15234), Result("", 7, {3, 6, 2026})}),
       "TARVOLINE LEAGUE PACKET 1\r\nLeague 7\r\nNode 12\r\nSequence 345\r\n"
       "Result 2026-03-10 15234 Jane Doe\r\nResult 2026-03-06 7 \r\n",
       0,
       {0, 0}},
  };
  for (const Form& form : forms) {
    // 25 characters are the first line without its line end, "TARVOLINE LEAGUE PACKET 2", so a
    // failure names the version it happened in.
    SCOPED_TRACE(form.Body.substr(0, 25));
    const std::string& bytes = form.Bytes;
    ASSERT_EQ(bytes.substr(0, form.Body.size()), form.Body);
    // Signs the expected body rather than what the writer produced, so the check below fixes both
    // which bytes are signed and how the signature is spelled: 64 bytes as 128 digits.
    const LeagueSignature signature = SignLeagueBytes(KeyOf(12), form.Body);
    EXPECT_EQ(bytes.substr(form.Body.size()),
              "Signature " + HexText(signature.data(), signature.size()) + "\r\n");

    ReadPacket read;
    std::string reason;
    ASSERT_TRUE(ParsePacket(bytes, read, reason)) << reason;
    // ParsePacket is handed no key. It gives back the signed text and the signature so that its
    // caller can check them against the sender's key, and for that Body must match the signed
    // bytes exactly.
    EXPECT_EQ(read.Body, form.Body);
    EXPECT_EQ(read.Signature, signature);
    EXPECT_EQ(read.Packet.League, 7);
    EXPECT_EQ(read.Packet.Node, 12);
    EXPECT_EQ(read.Packet.Sequence, 345u);
    EXPECT_EQ(read.Packet.Follows, form.Follows);
    ASSERT_EQ(read.Packet.Results.size(), 2u);
    EXPECT_EQ(read.Packet.Results[0].Name, "Jane Doe");
    EXPECT_EQ(read.Packet.Results[0].Amount, 15234);
    EXPECT_EQ(read.Packet.Results[1].Name, "");
    EXPECT_EQ(read.Packet.Results[1].Date.Day, 6);
    EXPECT_EQ((std::vector<uint64_t>{read.Packet.Results[0].Id, read.Packet.Results[1].Id}),
              form.Ids);
    // Writing the packet just read gives the same bytes, so what the reader fills in is enough for
    // the writer to pick the same version again.
    EXPECT_EQ(SignedPacket(read.Packet, KeyOf(12)), bytes);
  }
}

TEST(LeaguePackets, FullestPacketFitsItsSizeLimit) {
  std::vector<LeagueResult> results;
  // Identities must rise, so they count up to end exactly at the highest: with 200 results the
  // first is MaxResultId - 199 and the last MaxResultId. Names of 40 characters and ten-digit
  // amounts make each line as long as it can be, 87 bytes with its CR LF.
  for (size_t i = 0; i < PacketResultLimit; ++i)
    results.push_back(test::IdResult(MaxResultId - PacketResultLimit + 1 + i,
                                     std::string(40, '\xDB'), INT32_MAX, {12, 31, 2999}));
  // Follows has 15 digits like the identities and still lies below the first of them, as the order
  // of identities requires.
  const LeaguePacket fullest{999, MaxLeagueNode, MaxPacketSequence, results, MaxResultId - 1000};
  const std::string bytes = SignedPacket(fullest, KeyOf(MaxLeagueNode));
  EXPECT_LE(bytes.size(), PacketSizeLimit);
  ReadPacket read;
  std::string reason;
  EXPECT_TRUE(ParsePacket(bytes, read, reason)) << reason;
  // One result too many, put in front with an identity below the others and above the one
  // followed. The order stays right and the size stays under the limit, so only the count can be
  // refused.
  results.insert(results.begin(), test::IdResult(MaxResultId - 500, "x", 1));
  EXPECT_FALSE(ParsePacket(test::IdPacketOf(999, 1, 1, results), read, reason));
  // Five header lines and 200 results fill 205 lines, so the 201st result stands on the 206th.
  EXPECT_EQ(reason, "line 206: more than 200 results");
}

// A text and the reason it must be refused with. Packets, bundles, the record and the outgoing
// state all use it. Reason is a bare pointer, so a std::string whose c_str() is put here must
// outlive the table.
struct PacketCase {
  std::string Text;
  const char* Reason;
};

TEST(LeaguePackets, MalformedPacketsAreRefusedWithTheirReason) {
  const std::string good = PacketOf(12, 345, {Result("Ann", 500)});
  const size_t signatureAt = good.find("Signature");
  // Changes the first match and leaves the old signature in place, so the altered texts are no
  // longer signed correctly. They must be refused for their form before a signature is ever
  // checked. A `from` that is not in the text makes std::string::replace throw, so a case cannot
  // silently test the unchanged packet.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  std::string upperSignature = good, lfOnly;
  // Starts 10 characters in, past "Signature " itself, so that the keyword stays as it is and only
  // the digits become upper case.
  for (size_t i = signatureAt + 10; i < upperSignature.size(); ++i)
    if (upperSignature[i] >= 'a' && upperSignature[i] <= 'f') upperSignature[i] = char(upperSignature[i] - 32);
  for (char c : good)
    if (c != '\r') lfOnly.push_back(c);
  const std::string notAPacket =
      "not a league packet (its first line is not \"TARVOLINE LEAGUE PACKET 2\" or \"TARVOLINE "
      "LEAGUE PACKET 1\")";
  // The order of the checks shows in the reasons: the size comes first (20481 bytes of x are too
  // large, not "not a packet"), then the first line. Text after the Signature line counts as cut
  // short, because the packet must end with that line. Numbers have one spelling, so 012 and 0500
  // are refused; 2147483648 is one more than a 32-bit amount holds.
  const std::vector<PacketCase> cases = {
      {"", notAPacket.c_str()},
      {"\x89PNG\r\n\x1a\n", notAPacket.c_str()},
      {replaced("PACKET 1", "PACKET 3"), notAPacket.c_str()},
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
      {replaced("Node 12", "Node 1296"),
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
      {std::string(PacketSizeLimit + 1, 'x'), "larger than 20480 bytes"},
  };
  for (const PacketCase& c : cases) {
    ReadPacket read;
    std::string reason;
    EXPECT_FALSE(ParsePacket(c.Text, read, reason)) << c.Reason;
    EXPECT_EQ(reason, c.Reason);
  }

  // The second version's identities: numbers as written, rising in the
  // packet above the result they follow.
  const std::string two = test::IdPacketOf(
      12, 345, 1000, {test::IdResult(1001, "Ann", 500), test::IdResult(2000, "Bo", 400)});
  // The same as `replaced`, for the packet of the second version.
  auto changed = [&](const std::string& from, const std::string& to) {
    std::string text = two;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string header =
      "lines 2-5 are not League, Node, Sequence and Follows with numbers in range, or no result "
      "follows";
  const std::string noId =
      "line 6: not a result's identity (a number from 1 to 999999999999999), a date, an amount "
      "and a name";
  // Follows sits on the fifth line here, so the results begin on the sixth. Identity 1000 equals
  // the result followed, and 1001 in the second result equals the first; both are refused because
  // equal is not above. 1000000000000000 is the highest identity plus one. A Result line in the
  // first version's form is no longer accepted under the second version's title.
  const std::vector<PacketCase> second = {
      {changed("Follows 1000\r\n", ""), header.c_str()},
      {changed("Follows 1000", "Follows 01000"), header.c_str()},
      {changed("Follows 1000", "Follows 1000000000000000"), header.c_str()},
      {changed("Result 1001 ", "Result "), noId.c_str()},
      {changed("Result 1001 ", "Result 0 "), noId.c_str()},
      {changed("Result 1001 ", "Result 01001 "), noId.c_str()},
      {changed("Result 1001 ", "Result 1000000000000000 "), noId.c_str()},
      {changed("Result 1001 ", "Result 1000 "),
       "line 6: the result's identity is not above the one before it"},
      {changed("Result 2000 ", "Result 1001 "),
       "line 7: the result's identity is not above the one before it"},
  };
  for (const PacketCase& c : second) {
    ReadPacket read;
    std::string reason;
    EXPECT_FALSE(ParsePacket(c.Text, read, reason)) << c.Reason;
    EXPECT_EQ(reason, c.Reason);
  }
}

// The name is the node in two base-36 digits and the sequence in six. For node 12 and sequence
// 345, 12 is 0C and 345 is 9 times 36 plus 21, or 9L, which gives 0C00009L. The fixed widths keep
// sender and sequence apart.
TEST(LeaguePackets, FileNamesAreEightPlusThreeAndUniquePerSenderAndSequence) {
  EXPECT_EQ(PacketFileName(12, 345), "0C00009L.TLP");
  EXPECT_EQ(PacketFileName(1, 1), "01000001.TLP");
  // GJDGXR is 999999999, so the highest sequence fits in the six digits with room to spare.
  EXPECT_EQ(PacketFileName(999, MaxPacketSequence), "RRGJDGXR.TLP");
  EXPECT_EQ(PacketFileName(MaxLeagueNode, 1), "ZZ000001.TLP");
  // Node times 36 plus sequence would be 468 for both of these, so a name made from such a sum
  // would clash; separate fields do not.
  EXPECT_NE(PacketFileName(12, 36), PacketFileName(13, 0));

  // A bundle's name has no sender, so its number takes all eight digits. The highest, ZZZZZZZZ, is
  // 36 to the eighth minus one, more than 32 bits hold.
  EXPECT_EQ(BundleFileName(345), "0000009L.TLB");
  EXPECT_EQ(BundleFileName(MaxBundleNumber), "ZZZZZZZZ.TLB");
  // The extension decides, in either case and with a number after it if there is one. The rest of
  // the name is not judged here: "..\\..\\TARV.TLP" passes, and it is PacketNameFault below that
  // refuses it. A file's name needs both checks.
  for (const char* name : {"0C00009L.TLP", "0c00009l.tlp", "0C00009L.TLP.1", "0C00009L.TL0",
                           "..\\..\\TARV.TLP", "x.Tlp", "0000009L.TLB", "0000009l.tlb.2"})
    EXPECT_TRUE(LooksLikeLeagueFile(name)) << name;
  // Near misses: a longer extension, a tail that is empty or not a number, temporary names, and a
  // name that is only the extension's letters.
  for (const char* name : {"0C00009L.PKT", "0C00009L.TLP.tmpAb12Cd", "0C00009L.TLPX", "TLP",
                           "0C00009L.TLP.", ".0C00009L.TLP.tmp123456", "a.tl", "X.TLBX",
                           "X.TLC", "X.TLB.x"})
    EXPECT_FALSE(LooksLikeLeagueFile(name)) << name;

  // Here too "" means that nothing is wrong with the name.
  EXPECT_EQ(PacketNameFault("0C00009L.TLP"), "");
  EXPECT_EQ(PacketNameFault("0C00009L.TLP.1"), "");
  // Backslash, colon and a leading dot all count as a path, whatever system the test runs on, so a
  // name that is harmless on one is refused on another as well.
  for (const char* name : {"..\\..\\TARV.TLP", "C:\\DOOR\\X.TLP", ".X.TLP", "a:b.tlp"})
    EXPECT_EQ(PacketNameFault(name), "the file name has a path in it") << name;
  EXPECT_EQ(PacketNameFault("A B.TLP"), "the file name has blanks or control characters");
  EXPECT_EQ(PacketNameFault("A\nB.TLP"), "the file name has blanks or control characters");
}

// --- bundles ---------------------------------------------------------------------

TEST(LeagueBundles, TextHoldsThePacketsByteForByteUnderTheHubsSignature) {
  // One packet of each version, so the bundle is seen to carry both alike, with their own
  // signatures still in them.
  const std::string two = test::IdPacketOf(2, 7, 0, {test::IdResult(5, "Ann", 500)});
  const std::string three = PacketOf(3, 1, {Result("Bo", 400)});
  const std::string bytes = test::BundleOf(345, {two, three});
  // The length on a Packet line counts the packet's bytes including its last CR LF, and the next
  // Packet line follows at once with nothing between. The reader must go by that length and not by
  // searching for a line, since the packets are made of lines themselves.
  const std::string body = "TARVOLINE LEAGUE BUNDLE 1\r\nLeague 7\r\nNode 1\r\nBundle 345\r\n"
                           "Packet 02000007.TLP " + std::to_string(two.size()) + "\r\n" + two +
                           "Packet 03000001.TLP " + std::to_string(three.size()) + "\r\n" + three;
  ASSERT_EQ(bytes.substr(0, body.size()), body);
  EXPECT_TRUE(LooksLikeBundle(bytes));
  EXPECT_FALSE(LooksLikeBundle(two));

  // A view owns no text, so `bytes` has to live as long as the signed part is in use.
  std::string_view signedPart;
  LeagueSignature signature{};
  std::string reason;
  // The order a receiver needs: split off the signature, check it with the hub's key, and only
  // then read what was signed. ParseBundleBody gets the part without the Signature line and checks
  // no signature.
  ASSERT_TRUE(SplitSignature(bytes, signedPart, signature, reason)) << reason;
  EXPECT_EQ(signedPart, body);
  EXPECT_TRUE(LeagueSignatureValid(PublicKeyOf(KeyOf(1)), signedPart, signature));
  ReadBundle read;
  ASSERT_TRUE(ParseBundleBody(signedPart, read, reason)) << reason;
  EXPECT_EQ(read.League, 7);
  EXPECT_EQ(read.Number, 345u);
  ASSERT_EQ(read.Packets.size(), 2u);
  EXPECT_EQ(read.Packets[0].Name, "02000007.TLP");
  EXPECT_EQ(read.Packets[0].Bytes, two);
  EXPECT_EQ(read.Packets[1].Name, "03000001.TLP");
  EXPECT_EQ(read.Packets[1].Bytes, three);
}

TEST(LeagueBundles, MalformedBundlesAreRefusedWithTheirReason) {
  const std::string packet = PacketOf(3, 1, {Result("Bo", 400)});
  // A whole entry, correct in itself; the cases below cut it or put something wrong beside it.
  const std::string entry = "Packet 03000001.TLP " + std::to_string(packet.size()) + "\r\n" + packet;
  const std::string head = BundleHead(7, 345);
  const std::string notBundle =
      "it does not begin with \"TARVOLINE LEAGUE BUNDLE 1\" and its League, Node (1) and Bundle "
      "lines";
  // What the signature is split from.
  const std::vector<PacketCase> unsigned_ = {
      {"", "cut short: it does not end with its Signature line"},
      {head + entry.substr(0, entry.size() - 2), "cut short: it does not end with its Signature line"},
      {test::BundleOf(345, {packet}).substr(0, head.size() + entry.size() + 40),
       "cut short: it does not end with its Signature line"},
      {head + entry + "Signature " + std::string(128, 'A') + "\r\n",
       "the signature is not 128 lower-case hexadecimal digits"},
  };
  // These fail while the signature is being split off. The third is a real bundle cut 40 bytes
  // into its Signature line, after the keyword and 30 digits.
  for (const PacketCase& c : unsigned_) {
    std::string_view body;
    LeagueSignature signature{};
    std::string reason;
    EXPECT_FALSE(SplitSignature(c.Text, body, signature, reason)) << c.Reason;
    EXPECT_EQ(reason, c.Reason);
  }
  // What is signed, read once the signature holds.
  const std::vector<PacketCase> bodies = {
      {"", notBundle.c_str()},
      {BundleHead(7, 0) + entry, notBundle.c_str()},
      {head.substr(0, head.find("Node")) + "Node 2\r\nBundle 345\r\n" + entry, notBundle.c_str()},
      {head, "it holds no packet"},
      {head + "Packet 03000001.TLP\r\n" + packet,
       "packet 1: not a Packet line with a packet's name and its length"},
      {head + "Packet ../x.TLP 5\r\nabcde", "packet 1: not a Packet line with a packet's name and its length"},
      {head + "Packet 03000001.TLP 020480\r\n" + packet,
       "packet 1: not a Packet line with a packet's name and its length"},
      {head + entry.substr(0, entry.size() - 1),
       "packet 1: cut short: fewer bytes follow than its Packet line gives"},
      {head + entry + "Packet 03000002.TLP 10", "packet 2: its Packet line does not end in CR LF"},
  };
  // A bundle is the hub's, so Node 2 is refused like bundle number 0, and a bundle without packets
  // is refused too. The length has one spelling, without a leading zero. One byte less than the
  // length is cut short, and the count in the reason goes up for a fault in a later entry, here
  // the second.
  for (const PacketCase& c : bodies) {
    ReadBundle read;
    std::string reason;
    EXPECT_FALSE(ParseBundleBody(c.Text, read, reason)) << c.Reason;
    EXPECT_EQ(reason, c.Reason);
  }
}

// --- the record and the outgoing state ------------------------------------------

TEST(LeagueRecordFile, RecordComesBackWholeAndOnlyEntriesWithResultsAreWritten) {
  LeagueRecord record = EmptyLeagueRecord(7, March10);
  // March's result takes place 1, and as the highest so far also place 24, the best ever. That is
  // why Jane Doe has two Entry lines in the text below.
  EnterLeagueResult(record, Result("Jane Doe", 15234), 12, March10);
  EnterLeagueResult(record, Result(" Bob ", 900, {2, 27, 2026}), 3, March10);  // last month's
  record.BoardNames = {{12, "The Example BBS"}, {3, "Third"}};
  // Sequence 1 starts the unbroken run and 3 waits above it because 2 is missing, which the record
  // writes as "Seen 12 1 3".
  MarkLeagueSequenceSeen(record, 12, 1);
  MarkLeagueSequenceSeen(record, 12, 3);
  // The first result heard of from a board sets the floor of its run. The next one follows
  // 1773142800500, which is not that floor, so it is kept above with the result it follows,
  // written as identity:followed.
  MarkLeagueResultTaken(record, 12, 1773142800123, 1773142700000);
  MarkLeagueResultTaken(record, 12, 1773142900000, 1773142800500);
  MarkLeagueResultTaken(record, 3, 20, 10);
  record.NextBundle = 346;
  record.Taken.push_back({std::string(32, 'f'), "0C000003.TLP"});
  const std::string text = EncodeLeagueRecord(record);
  // Places without a result get no line. Boards are written in order of their number, not the
  // order they were given in, and the blanks around " Bob " are kept as they are.
  EXPECT_EQ(text,
            "TARVOLINE LEAGUE RECORD 1\r\nLeague 7\r\nBoard 3 Third\r\nBoard 12 The Example BBS\r\n"
            "Entry 1 12 2026-03-10 15234 Jane Doe\r\nEntry 21 3 2026-02-27 900  Bob \r\n"
            "Entry 24 12 2026-03-10 15234 Jane Doe\r\nSeen 12 1 3\r\nResults 3 20\r\n"
            "Results 12 1773142800123 1773142900000:1773142800500\r\nBundle 346\r\n"
            "Taken ffffffffffffffffffffffffffffffff 0C000003.TLP\r\n");
  LeagueRecord read;
  std::string reason;
  // The date is needed because the text does not mention empty places; they are filled in as
  // cleared on that day.
  ASSERT_TRUE(DecodeLeagueRecord(text, March10, read, reason)) << reason;
  EXPECT_EQ(EncodeLeagueRecord(read), text);
  // A place is turned into the node that holds it and then into that board's name: places 1 and 21
  // go to nodes 12 and 3. A place nobody holds gives "".
  EXPECT_EQ(read.BoardOf(1), "The Example BBS");
  EXPECT_EQ(read.BoardOf(21), "Third");
  EXPECT_EQ(read.BoardOf(2), "");
  EXPECT_EQ(read.Standings.At(2).DateMonth, 3);  // cleared on the day given
}

TEST(LeagueRecordFile, DamagedRecordsAreRefusedWithTheLine) {
  // Two good lines before each fault, so a single bad line is reported as the third and a repeated
  // one as the fourth.
  const std::string head = "TARVOLINE LEAGUE RECORD 1\r\nLeague 7\r\n";
  // Places end at 24, and a place or a node may be given once. In "50 40:30" the result kept above
  // the run lies below its floor of 50, in "60:60" a result follows itself, and "60" does not say
  // what it follows; such a state could never join the run. Where a result itself is at fault, its
  // reason is added in brackets.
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
      {head + "Results 12\r\n", "line 3: not a node and the results taken from it"},
      {head + "Results 12 50 40:30\r\n", "line 3: not a node and the results taken from it"},
      {head + "Results 12 50 60:60\r\n", "line 3: not a node and the results taken from it"},
      {head + "Results 12 50 60\r\n", "line 3: not a node and the results taken from it"},
      {head + "Results 12 5\r\nResults 12 6\r\n",
       "line 4: not a node and the results taken from it"},
      {head + "Bundle 0\r\n", "line 3: not the number of the hub's next bundle"},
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
  outbox.Follows = 1773142700000;
  // Packet 345 is being placed and holds the first result of the queue, so the next free sequence
  // is already 346. The results stay queued meanwhile, which is why the count may not exceed the
  // queue's length.
  outbox.PlacingSequence = 345;
  outbox.PlacingCount = 1;
  outbox.Queue = {test::IdResult(1773142800123, "Jane Doe", 15234),
                  test::IdResult(1773142800124, "Bob", 9)};
  const std::string text = EncodeLeagueOutbox(outbox);
  EXPECT_EQ(text,
            "TARVOLINE LEAGUE OUTBOX 2\r\nNext 346\r\nFollows 1773142700000\r\nPlacing 345 1\r\n"
            "Result 1773142800123 2026-03-10 15234 Jane Doe\r\n"
            "Result 1773142800124 2026-03-10 9 Bob\r\n");
  LeagueOutbox read;
  std::string reason;
  ASSERT_TRUE(DecodeLeagueOutbox(text, read, reason)) << reason;
  EXPECT_EQ(EncodeLeagueOutbox(read), text);
  // Follows 0 is refused: when no result has been sent, the line is left out, as in the converted
  // file further down. The queue's identities rise from Follows, so 50 after "Follows 50" is
  // refused. Identity 0 is refused here because no packet is being placed.
  const std::vector<PacketCase> cases = {
      {"TARVOLINE LEAGUE OUTBOX 2\r\nNext 3\r\nPlacing 2 1\r\n",
       "the packet being placed holds more results than are queued"},
      {"TARVOLINE LEAGUE OUTBOX 2\r\nNext 3\r\nPlacing 3 0\r\n",
       "line 3: not the sequence and result count of a packet being placed"},
      {"TARVOLINE LEAGUE OUTBOX 2\r\n",
       "it does not begin with \"TARVOLINE LEAGUE OUTBOX 2\" and its Next line"},
      {"TARVOLINE LEAGUE OUTBOX 2\r\nNext 3\r\nFollows 0\r\n",
       "line 3: not the identity of the last result sent"},
      {"TARVOLINE LEAGUE OUTBOX 2\r\nNext 3\r\nFollows 50\r\nResult 50 2026-03-10 5 A\r\n",
       "line 4: the result's identity is not above the one before it"},
      {"TARVOLINE LEAGUE OUTBOX 2\r\nNext 3\r\nResult 0 2026-03-10 5 A\r\n",
       "line 3: the result's identity is not above the one before it"},
      {"TARVOLINE LEAGUE OUTBOX 2\r\nNext 3\r\nResult 2026-03-10 5 A\r\n",
       "line 3: not a result's identity (a number from 1 to 999999999999999), a date, an amount "
       "and a name"},
  };
  for (const PacketCase& c : cases) {
    EXPECT_FALSE(DecodeLeagueOutbox(c.Text, read, reason)) << c.Reason;
    EXPECT_EQ(reason, c.Reason);
  }

  // The first version's file, as doors before bundles left it: read, and
  // its results given identities when they are queued, rising from the
  // time, but those of the packet being placed (sent as they were made).
  ASSERT_TRUE(DecodeLeagueOutbox("TARVOLINE LEAGUE OUTBOX 1\r\nNext 346\r\nPlacing 345 1\r\n"
                                 "Result 2026-03-10 15234 Jane Doe\r\nResult 2026-03-10 9 Bob\r\n"
                                 "Result 2026-03-10 8 Cy\r\n",
                                 read, reason))
      << reason;
  // True because something was changed: the second result gets the time given, 1773144000000, and
  // the third one more. The first belongs to packet 345 and keeps 0, since that packet was made
  // without identities.
  EXPECT_TRUE(GiveResultsIds(read, 1773144000000));
  EXPECT_EQ(EncodeLeagueOutbox(read),
            "TARVOLINE LEAGUE OUTBOX 2\r\nNext 346\r\nPlacing 345 1\r\n"
            "Result 0 2026-03-10 15234 Jane Doe\r\nResult 1773144000000 2026-03-10 9 Bob\r\n"
            "Result 1773144000001 2026-03-10 8 Cy\r\n");
  // Nothing is left to number, so a second call changes nothing and says so; the placed packet's 0
  // does not count as missing.
  EXPECT_FALSE(GiveResultsIds(read, 1773144000000));
  LeagueOutbox again;
  // The text now holds a "Result 0" line, which is accepted because it lies within the Placing
  // count.
  ASSERT_TRUE(DecodeLeagueOutbox(EncodeLeagueOutbox(read), again, reason)) << reason;
  // A clock set back gives no identity twice.
  again.Queue.push_back(Result("Di", 7));
  // The time given, 1000, is far below the last identity in the queue, so the new one is that
  // identity plus one: 1773144000001 becomes 1773144000002.
  EXPECT_TRUE(GiveResultsIds(again, 1000));
  EXPECT_EQ(again.Queue.back().Id, 1773144000002u);
}

TEST(LeagueRecordFile, ResultsTakenAreKeptAsAnUnbrokenRunAndTheFewAboveIt) {
  // Each result follows the one its board sent before it: taken in order,
  // the run grows and nothing is kept above it; out of order, what came
  // early waits above until the gap is filled.
  LeagueRecord record = EmptyLeagueRecord(7, March10);
  EXPECT_FALSE(LeagueResultTaken(record, 5, 100));
  // 100 becomes the floor although 90 was never seen. What lies at or below the floor counts as
  // taken, so older results of this board would be passed over from here on.
  MarkLeagueResultTaken(record, 5, 100, 90);  // the first heard of: all before it is past
  EXPECT_EQ(record.Results[5].Floor, 100u);
  for (uint64_t id : {90u, 95u, 100u}) EXPECT_TRUE(LeagueResultTaken(record, 5, id));
  MarkLeagueResultTaken(record, 5, 300, 200);
  MarkLeagueResultTaken(record, 5, 400, 300);
  EXPECT_EQ(record.Results[5].Floor, 100u);
  // 300 follows 200, which is missing, so it waits; 400 follows 300 and waits with it. Each is
  // kept with the result it follows, because identities have gaps and the numbers alone cannot
  // show that one comes right after another.
  EXPECT_EQ(record.Results[5].Above, (std::map<uint64_t, uint64_t>{{300, 200}, {400, 300}}));
  EXPECT_FALSE(LeagueResultTaken(record, 5, 200));
  // Between two results that were taken, but not itself taken: above the floor only exact
  // identities count.
  EXPECT_FALSE(LeagueResultTaken(record, 5, 350));
  EXPECT_TRUE(LeagueResultTaken(record, 5, 300));
  // The missing link. 200 follows the floor, 100, so the floor moves to 200, then to 300 and 400
  // through the results that were waiting, and nothing stays above.
  MarkLeagueResultTaken(record, 5, 200, 100);
  EXPECT_EQ(record.Results[5].Floor, 400u);
  EXPECT_TRUE(record.Results[5].Above.empty());
  EXPECT_FALSE(LeagueResultTaken(record, 6, 50));  // per sender

  // A result of a board whose outgoing state was put back from a backup
  // follows one taken long ago: it is kept above, and the run goes on
  // from it once the gap is given up.
  MarkLeagueResultTaken(record, 5, 1000, 150);
  // It follows 150, which is not the floor of 400, so it cannot join the run although its identity
  // is higher.
  EXPECT_EQ(record.Results[5].Above.size(), 1u);
  uint64_t before = 1000;
  // `before = id++` keeps the identity just entered as the one the next result follows, so 1001
  // follows 1000, 1002 follows 1001 and so on, an unbroken chain above the gap.
  for (uint64_t id = 1001; id < 1001 + ResultsAboveLimit; before = id++)
    MarkLeagueResultTaken(record, 5, id, before);
  // With 1000 itself, one more than the limit was waiting, so the gap was given up; the floor went
  // to 1000 and then along the chain to its last result.
  EXPECT_EQ(record.Results[5].Floor, 1000 + ResultsAboveLimit);
  EXPECT_TRUE(record.Results[5].Above.empty());
}

TEST(LeagueRecordFile, SequencesTakenAreKeptAsAnUnbrokenRunAndTheFewAboveIt) {
  LeagueRecord record = EmptyLeagueRecord(7, March10);
  EXPECT_FALSE(LeagueSequenceSeen(record, 5, 1));
  // Sequences are consecutive, so each follows the number below it. 2 and 1 make a run to 2; 4
  // waits until 3 comes and carries the run to 4; 7 is kept above because 5 and 6 are missing.
  for (uint32_t sequence : {2u, 1u, 4u, 3u, 7u}) MarkLeagueSequenceSeen(record, 5, sequence);
  EXPECT_EQ(record.Seen[5].Floor, 4u);
  EXPECT_EQ(record.Seen[5].Above, std::set<uint32_t>{7u});
  for (uint32_t sequence : {1u, 4u, 7u}) EXPECT_TRUE(LeagueSequenceSeen(record, 5, sequence));
  for (uint32_t sequence : {5u, 6u, 8u}) EXPECT_FALSE(LeagueSequenceSeen(record, 5, sequence));
  EXPECT_FALSE(LeagueSequenceSeen(record, 6, 1));  // per sender
  // A packet that never comes: past 256 above the run, the gap is given up.
  for (uint32_t sequence = 8; sequence <= 6 + SeenAboveLimit; ++sequence)
    MarkLeagueSequenceSeen(record, 5, sequence);
  // 7 up to 6 + SeenAboveLimit are exactly as many as may wait, so the gap at 5 and 6 is still
  // kept open.
  EXPECT_EQ(record.Seen[5].Floor, 4u);
  EXPECT_EQ(record.Seen[5].Above.size(), SeenAboveLimit);
  // One more than the limit. The floor jumps over 5 and 6 to 7 and runs on through the numbers
  // waiting, up to this one.
  MarkLeagueSequenceSeen(record, 5, 7 + SeenAboveLimit);
  EXPECT_EQ(record.Seen[5].Floor, 7 + SeenAboveLimit);
  EXPECT_TRUE(record.Seen[5].Above.empty());
  EXPECT_TRUE(LeagueSequenceSeen(record, 5, 5));  // given up: taken as seen
}

// --- standings -------------------------------------------------------------

std::vector<std::pair<int32_t, int>> ListOf(const LeagueRecord& record, int first, int last) {
  // Each pair is an amount and the node it came from. Places count from 1 and EntryNodes from 0.
  // Empty places are left out, so the list shows the order of the results but not a gap between
  // them.
  std::vector<std::pair<int32_t, int>> out;
  for (int place = first; place <= last; ++place)
    if (record.Standings.At(place).Amount > 0)
      out.emplace_back(record.Standings.At(place).Amount, record.EntryNodes[size_t(place - 1)]);
  return out;
}

TEST(LeagueStandings, ResultsRankAsInTheLocalHallOfFameAndKeepTheirBoards) {
  LeagueRecord record = EmptyLeagueRecord(7, March10);
  // EnterLeagueResult returns the place taken, or 0 for none. This result also becomes the best
  // ever at place 24, yet the place in the month's list is the one reported.
  EXPECT_EQ(EnterLeagueResult(record, Result("a", 500), 2, March10), 1);
  EXPECT_EQ(EnterLeagueResult(record, Result("b", 700), 3, March10), 1);
  EXPECT_EQ(EnterLeagueResult(record, Result("c", 500), 4, March10), 3);  // below the equal one
  EXPECT_EQ(ListOf(record, 1, 20), (std::vector<std::pair<int32_t, int>>{{700, 3}, {500, 2}, {500, 4}}));
  // Place 24 went from 500 to 700 with the second result, and its node changed along with it.
  EXPECT_EQ(ListOf(record, 24, 24), (std::vector<std::pair<int32_t, int>>{{700, 3}}));
  // 17 more fill the month's list to its 20 places, all of them with 100 from node 2.
  for (int i = 0; i < 17; ++i) EnterLeagueResult(record, Result("f", 100), 2, March10);
  // An equal amount ranks below those already there, so it would need a place 21 and is not
  // entered.
  EXPECT_EQ(EnterLeagueResult(record, Result("g", 100), 3, March10), 0);  // equals place 20
  // 101 goes in ahead of the seventeen 100s and pushes the last of them off the list. The nodes
  // must move down with the results, or the entries below would be credited to the wrong boards;
  // the next check looks at the last place for that.
  EXPECT_EQ(EnterLeagueResult(record, Result("h", 101), 3, March10), 4);
  EXPECT_EQ(record.EntryNodes[19], 2);
  EXPECT_EQ(record.Standings.At(20).Amount, 100);
}

TEST(LeagueStandings, LateResultsOfLastMonthEnterItsTopThreeOlderOnesOnlyTheBest) {
  LeagueRecord record = EmptyLeagueRecord(7, {2, 20, 2026});
  EnterLeagueResult(record, Result("feb1", 300, {2, 1, 2026}), 2, {2, 20, 2026});
  EnterLeagueResult(record, Result("feb2", 200, {2, 2, 2026}), 3, {2, 20, 2026});
  // Still the same month, so nothing moves and the answer is false.
  EXPECT_FALSE(RollOverLeague(record, {2, 28, 2026}));
  // The month's best move to places 21-23 and its own places 1-20 are emptied; with two results,
  // place 23 stays empty.
  ASSERT_TRUE(RollOverLeague(record, March10));
  EXPECT_EQ(ListOf(record, 1, 20).size(), 0u);
  EXPECT_EQ(ListOf(record, 21, 23), (std::vector<std::pair<int32_t, int>>{{300, 2}, {200, 3}}));
  EXPECT_FALSE(RollOverLeague(record, March10));  // nothing this month yet: no rollover again

  // February's results arriving in March: into last month's three.
  EXPECT_EQ(EnterLeagueResult(record, Result("late", 250, {2, 28, 2026}), 4, March10), 22);
  // The three are full, and 100 is below the last of them, 200.
  EXPECT_EQ(EnterLeagueResult(record, Result("later", 100, {2, 28, 2026}), 4, March10), 0);
  // 250 took place 22 and moved 200 down to 23, each with its node.
  EXPECT_EQ(ListOf(record, 21, 23),
            (std::vector<std::pair<int32_t, int>>{{300, 2}, {250, 4}, {200, 3}}));
  // January's: only the best ever.
  EXPECT_EQ(EnterLeagueResult(record, Result("jan", 299, {1, 5, 2026}), 4, March10), 0);
  // A result from before last month has no list of its own, so only the best ever is left to beat:
  // 299 does not reach the 300 there, and 301 does.
  EXPECT_EQ(EnterLeagueResult(record, Result("jan", 301, {1, 5, 2026}), 4, March10), 24);
  EXPECT_EQ(ListOf(record, 24, 24), (std::vector<std::pair<int32_t, int>>{{301, 4}}));
  // None of the late results may count for March.
  EXPECT_EQ(ListOf(record, 1, 20).size(), 0u);

  // A month nobody played rolls nothing; a late result of that month then
  // begins last month's three afresh.
  EXPECT_FALSE(RollOverLeague(record, {4, 2, 2026}));
  // Places 21-23 still hold February's results, because the empty March rolled nothing. They are
  // cleared first, so 50 takes place 21; ranked among them it would have been below 200 and left
  // out.
  EXPECT_EQ(EnterLeagueResult(record, Result("mar", 50, {3, 31, 2026}), 3, {4, 2, 2026}), 21);
  EXPECT_EQ(ListOf(record, 21, 23), (std::vector<std::pair<int32_t, int>>{{50, 3}}));
}

TEST(LeagueStandings, MonthsCompareWithTheirYears) {
  EXPECT_EQ(MonthOfResult({3, 1, 2026}, March10), ResultMonth::ThisMonth);
  EXPECT_EQ(MonthOfResult({2, 28, 2026}, March10), ResultMonth::LastMonth);
  // Comparing month numbers alone would go wrong here, 12 against 1, and for March 2025 below,
  // which has the same number as this month but is a year old.
  EXPECT_EQ(MonthOfResult({12, 31, 2025}, {1, 1, 2026}), ResultMonth::LastMonth);
  EXPECT_EQ(MonthOfResult({3, 10, 2025}, March10), ResultMonth::Earlier);
  // A day is enough when the month changes in between: a board whose date is ahead can send a
  // result of a month that has not begun here.
  EXPECT_EQ(MonthOfResult({4, 1, 2026}, {3, 31, 2026}), ResultMonth::Later);
  // February 29 lies between them, so the difference is 2 where an ordinary year gives 1.
  EXPECT_EQ(DayIndex({3, 1, 2024}) - DayIndex({2, 28, 2024}), 2);  // a leap year
  EXPECT_EQ(DayIndex({1, 1, 2026}) - DayIndex({12, 31, 2025}), 1);
}

}  // namespace
}  // namespace tarv
