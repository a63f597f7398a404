// The key decoder: the bytes a terminal sends for its keys, turned into PC keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/KeyDecoder.h"

namespace tarv {
namespace {

// Keys as short text: "a", "^M" for control characters, "F1"/"x48" for
// extended keys, so that a failure reads plainly.
std::string Show(const std::vector<PcKey>& keys) {
  std::string out;
  for (const PcKey& k : keys) {
    if (!out.empty()) out += " ";
    // A non-zero Char alone decides the text and Scan is ignored; a key with Char 0 is told by its
    // scan code further down.
    if (k.Char != 0) {
      // Adding 0x40 gives the usual caret letter: Enter, 0x0D, becomes 0x4D and shows as "^M";
      // ESC, 0x1B, becomes 0x5B and shows as "^[".
      if (k.Char < 0x20) {
        out += "^";
        out += static_cast<char>(k.Char + 0x40);
      } else if (k.Char < 0x7F) {
        out += static_cast<char>(k.Char);
      } else {
        out += "#" + std::to_string(k.Char);
      }
      continue;
    }
    // F1 to F10 have consecutive scan codes, so 0x3B gives 1 and 0x44 gives 10. F11 and F12 lie
    // apart from them and need branches of their own.
    if (k.Scan >= 0x3B && k.Scan <= 0x44) {
      out += "F" + std::to_string(k.Scan - 0x3B + 1);
    } else if (k.Scan == 0x85) {
      out += "F11";
    } else if (k.Scan == 0x86) {
      out += "F12";
    } else {
      static const char* hex = "0123456789ABCDEF";
      out += "x";
      // Two digits with the high one first: 0x48 gives "x48", and 3 gives "x03" with its leading
      // zero.
      out += hex[k.Scan >> 4];
      out += hex[k.Scan & 15];
    }
  }
  return out;
}

// Everything a terminal sends at once, decoded, with the pending rest expired.
std::string DecodeAll(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<PcKey> keys;
  DecodeKeys(decoder, bytes, 0, keys);
  // Without this step a trailing ESC would stay pending and be missing from the text. The bytes
  // came at time 0, so EscapeWaitMs is the moment their wait runs out.
  ExpireKeys(decoder, EscapeWaitMs, keys);
  return Show(keys);
}

// Bytes is a std::string because one case starts with a NUL, which would end a C string at once.
// Keys is the text Show gives for the expected keys.
struct Case {
  const char* Name;
  std::string Bytes;
  const char* Keys;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"printable", "aZ~ ", "a Z ~  "},
      {"control keys pass", "\r\n\t\x01", "^M ^J ^I ^A"},
      {"DEL is Backspace", "\x7f", "^H"},
      {"BS stays", "\x08", "^H"},
      {"NUL is an extended key", std::string(1, '\0') + "a", "x03 a"},
      {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", "F1 F2 F3 F4"},
      {"VT220 F1-F4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", "F1 F2 F3 F4"},
      {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", "F1 F2 F3 F4 F5"},
      {"F5-F12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       "F5 F6 F7 F8 F9 F10 F11 F12"},
      {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", "x48 x50 x4D x4B"},
      {"arrows SS3", "\x1bOA\x1bOB\x1bOC\x1bOD", "x48 x50 x4D x4B"},
      {"Home forms", "\x1b[H\x1b[1~\x1b[7~\x1bOH", "x47 x47 x47 x47"},
      {"End forms", "\x1b[F\x1b[4~\x1b[8~\x1bOF", "x4F x4F x4F x4F"},
      {"Insert Delete PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "x52 x53 x49 x51"},
      {"modifiers ignored", "\x1b[1;5P\x1b[15;2~\x1b[1;2A\x1bO5Q", "F1 F5 x48 F2"},
      {"unknown sequences dropped whole", "a\x1b[99~\x1b[?1;2c\x1b[Z\x1bOzb", "a b"},
      {"ESC then an ordinary byte", "\x1bx", "^[ x"},
      {"ESC ESC sequence", "\x1b\x1b[A", "^[ x48"},
      {"keys around a sequence", "a\x1b[Ab", "a x48 b"},
      {"lone ESC at the end", "q\x1b", "q ^["},
      {"unfinished sequence expires as its bytes", "\x1b[1", "^[ [ 1"},
      {"control byte breaks a sequence", "\x1b[1\r", "^M"},
      {"over-long sequence dropped to its end", "\x1b[" + std::string(30, '1') + "~x", "x"},
  };
  return cases;
}

TEST(KeyDecoderTest, DecodesWhatTerminalsSend) {
  for (const Case& c : Cases()) EXPECT_EQ(DecodeAll(c.Bytes), c.Keys) << c.Name;
}

// A terminal's bytes may arrive in any pieces (within the escape wait): the
// keys must not depend on where the reads split them.
TEST(KeyDecoderTest, SameKeysWhateverTheSplit) {
  for (const Case& c : Cases()) {
    // Both pieces are non-empty: a three-byte sequence is cut after its first and after its second
    // byte, and a one-byte case never enters the loop.
    for (size_t split = 1; split < c.Bytes.size(); ++split) {
      KeyDecoder decoder;
      std::vector<PcKey> keys;
      DecodeKeys(decoder, c.Bytes.substr(0, split), 0, keys);
      DecodeKeys(decoder, c.Bytes.substr(split), 10, keys);
      // Counted from the second read at 10, so that an ESC which arrived only with that read has
      // run out too.
      ExpireKeys(decoder, 10 + EscapeWaitMs, keys);
      EXPECT_EQ(Show(keys), c.Keys) << c.Name << " split at " << split;
    }
  }
}

TEST(KeyDecoderTest, LoneEscWaitsThenIsTheEscKey) {
  KeyDecoder decoder;
  std::vector<PcKey> keys;
  DecodeKeys(decoder, "\x1b", 1000, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(KeyDeadlineMs(decoder), 1000 + EscapeWaitMs);
  // One millisecond early must change nothing; the deadline itself is the first moment at which
  // the ESC counts as a key.
  ExpireKeys(decoder, 1000 + EscapeWaitMs - 1, keys);
  EXPECT_TRUE(keys.empty());
  ExpireKeys(decoder, 1000 + EscapeWaitMs, keys);
  EXPECT_EQ(Show(keys), "^[");
  EXPECT_EQ(KeyDeadlineMs(decoder), -1);
}

TEST(KeyDecoderTest, RestOfSequenceTooLateIsOrdinaryKeys) {
  KeyDecoder decoder;
  std::vector<PcKey> keys;
  DecodeKeys(decoder, "\x1b", 0, keys);
  // ExpireKeys is not called here: DecodeKeys has to notice by its own time argument that the
  // pending ESC is overdue, and put it out before it looks at the new bytes.
  DecodeKeys(decoder, "[A", EscapeWaitMs + 30, keys);
  EXPECT_EQ(Show(keys), "^[ [ A");
}

TEST(KeyDecoderTest, HostileInputKeepsThePendingBufferSmall) {
  KeyDecoder decoder;
  std::vector<PcKey> keys;
  std::string flood = "\x1b[";
  for (int i = 0; i < 10000; ++i) {
    DecodeKeys(decoder, flood, 0, keys);
    // Checked after each piece, not just at the end, because a buffer that grew and was emptied
    // later would otherwise go unseen.
    EXPECT_LE(decoder.Pending.size(), 17u);
    // Only the first piece opens the sequence; the following ones are parameters that never finish
    // it.
    flood = "1;";
  }
  // The time is still 0, so nothing has expired: the "~" ends the sequence being dropped, and "k"
  // is the first key after it.
  DecodeKeys(decoder, "~k", 0, keys);
  EXPECT_EQ(Show(keys), "k");
}

}  // namespace
}  // namespace tarv
