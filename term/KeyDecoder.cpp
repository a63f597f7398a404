#include "term/KeyDecoder.h"

namespace tarv {

namespace {

constexpr uint8_t Esc = 0x1B;
constexpr uint8_t Backspace = 0x08;
constexpr uint8_t Del = 0x7F;

// A sequence still unfinished after this many bytes is hostile or broken: it
// is dropped, and the rest of it up to its final byte is skipped.
constexpr size_t MaxSequence = 16;

// PC scan codes of the extended keys a terminal can send.
constexpr uint8_t ScanF1 = 0x3B;   // F1..F10 are 3Bh..44h
constexpr uint8_t ScanF11 = 0x85;
constexpr uint8_t ScanF12 = 0x86;
constexpr uint8_t ScanHome = 0x47;
constexpr uint8_t ScanUp = 0x48;
constexpr uint8_t ScanPgUp = 0x49;
constexpr uint8_t ScanLeft = 0x4B;
constexpr uint8_t ScanRight = 0x4D;
constexpr uint8_t ScanEnd = 0x4F;
constexpr uint8_t ScanDown = 0x50;
constexpr uint8_t ScanPgDn = 0x51;
constexpr uint8_t ScanInsert = 0x52;
constexpr uint8_t ScanDelete = 0x53;
constexpr uint8_t ScanCtrl2 = 0x03;  // what a PC keyboard gives for the NUL character

PcKey Extended(uint8_t scan) { return PcKey{0, scan}; }

// One byte that is not part of a sequence. The local terminal's Backspace
// sends DEL, which a PC keyboard gives as BS; NUL (Ctrl-@) is an extended key
// on a PC, so it gets the scan code the PC gives it rather than a bare 0
// that would swallow the next key as its scan code.
PcKey PlainKey(uint8_t byte) {
  if (byte == Del) return PcKey{Backspace, 0};
  if (byte == 0) return Extended(ScanCtrl2);
  return PcKey{byte, 0};
}

bool IsParameterOrIntermediate(uint8_t c) { return c >= 0x20 && c <= 0x3F; }
bool IsFinal(uint8_t c) { return c >= 0x40 && c <= 0x7E; }

enum class Parse {
  Incomplete,   // more bytes must come
  Done,         // a whole sequence: a key, or one we do not know (dropped)
  NotSequence,  // ESC followed by a byte that starts no sequence
  Aborted,      // a byte that cannot be inside a sequence broke it off
};

struct ParseResult {
  Parse State = Parse::Incomplete;
  bool HasKey = false;
  PcKey Key;
};

ParseResult Key(uint8_t scan) { return ParseResult{Parse::Done, true, Extended(scan)}; }
ParseResult Dropped() { return ParseResult{Parse::Done, false, {}}; }

// Keys that end in a letter, the same in CSI and SS3 form (modifiers ignored).
ParseResult LetterKey(uint8_t final) {
  switch (final) {
    case 'A': return Key(ScanUp);
    case 'B': return Key(ScanDown);
    case 'C': return Key(ScanRight);
    case 'D': return Key(ScanLeft);
    case 'H': return Key(ScanHome);
    case 'F': return Key(ScanEnd);
    case 'P': case 'Q': case 'R': case 'S':
      return Key(static_cast<uint8_t>(ScanF1 + (final - 'P')));
    default: return Dropped();
  }
}

// VT220-style ESC [ n ~ keys.
ParseResult TildeKey(int n) {
  switch (n) {
    case 1: case 7: return Key(ScanHome);
    case 2: return Key(ScanInsert);
    case 3: return Key(ScanDelete);
    case 4: case 8: return Key(ScanEnd);
    case 5: return Key(ScanPgUp);
    case 6: return Key(ScanPgDn);
    case 11: case 12: case 13: case 14:
      return Key(static_cast<uint8_t>(ScanF1 + (n - 11)));   // F1..F4
    case 15: return Key(ScanF1 + 4);                          // F5
    case 17: case 18: case 19: case 20: case 21:
      return Key(static_cast<uint8_t>(ScanF1 + 5 + (n - 17))); // F6..F10
    case 23: return Key(ScanF11);
    case 24: return Key(ScanF12);
    default: return Dropped();
  }
}

// The first parameter of a CSI sequence ("15" of "15;2"), -1 when there is
// none; -2 when the parameters hold anything but digits and ";" (private
// forms that no key sends).
int FirstParameter(std::string_view params) {
  int n = -1;
  bool first = true;
  for (char c : params) {
    if (c == ';') {
      first = false;
      continue;
    }
    if (c < '0' || c > '9') return -2;
    if (first) n = (n < 0 ? 0 : n) * 10 + (c - '0');
    if (n > 1000) n = 1000;  // no key has a number this large
  }
  return n;
}

// Looks at a pending sequence (it begins with ESC and has at least two bytes;
// only its last byte is new).
ParseResult ParseSequence(const std::string& s) {
  const uint8_t intro = static_cast<uint8_t>(s[1]);
  if (intro != '[' && intro != 'O') return ParseResult{Parse::NotSequence, false, {}};
  if (s.size() == 2) return ParseResult{};

  // The Linux console's F1..F5: ESC [ [ A..E.
  if (intro == '[' && s[2] == '[') {
    if (s.size() == 3) return ParseResult{};
    const uint8_t c = static_cast<uint8_t>(s[3]);
    if (c >= 'A' && c <= 'E') return Key(static_cast<uint8_t>(ScanF1 + (c - 'A')));
    return IsFinal(c) ? Dropped() : ParseResult{Parse::Aborted, false, {}};
  }

  const uint8_t last = static_cast<uint8_t>(s.back());
  if (IsParameterOrIntermediate(last)) return ParseResult{};
  if (!IsFinal(last)) return ParseResult{Parse::Aborted, false, {}};

  const std::string_view params(s.data() + 2, s.size() - 3);
  const int n = FirstParameter(params);
  if (n == -2) return Dropped();
  if (intro == '[' && last == '~') return TildeKey(n);
  return LetterKey(last);
}

void Feed(KeyDecoder& decoder, uint8_t c, int64_t nowMs, std::vector<PcKey>& keys) {
  if (decoder.Skipping) {
    if (IsParameterOrIntermediate(c)) return;
    decoder.Skipping = false;
    if (IsFinal(c)) return;
    // Any other byte ends the skip and counts as itself.
  }
  if (decoder.Pending.empty()) {
    if (c == Esc) {
      decoder.Pending.assign(1, static_cast<char>(Esc));
      decoder.PendingSinceMs = nowMs;
      return;
    }
    keys.push_back(PlainKey(c));
    return;
  }

  decoder.Pending.push_back(static_cast<char>(c));
  const ParseResult result = ParseSequence(decoder.Pending);
  switch (result.State) {
    case Parse::Incomplete:
      if (decoder.Pending.size() > MaxSequence) {
        decoder.Pending.clear();
        decoder.Skipping = true;
      }
      return;
    case Parse::Done:
      if (result.HasKey) keys.push_back(result.Key);
      decoder.Pending.clear();
      return;
    case Parse::NotSequence:
      // ESC then an ordinary byte: the ESC key, then that byte as itself
      // (which may be another ESC starting a sequence).
      keys.push_back(PcKey{Esc, 0});
      decoder.Pending.clear();
      Feed(decoder, c, nowMs, keys);
      return;
    case Parse::Aborted:
      // A control byte inside a sequence: the broken sequence is dropped and
      // the byte counts as itself.
      decoder.Pending.clear();
      Feed(decoder, c, nowMs, keys);
      return;
  }
}

}  // namespace

void DecodeKeys(KeyDecoder& decoder, std::string_view bytes, int64_t nowMs,
                std::vector<PcKey>& keys) {
  // A sequence whose time ran out before these bytes came is over: an ESC
  // typed long ago is the ESC key, not the start of these bytes' sequence.
  ExpireKeys(decoder, nowMs, keys);
  for (char c : bytes) Feed(decoder, static_cast<uint8_t>(c), nowMs, keys);
}

void ExpireKeys(KeyDecoder& decoder, int64_t nowMs, std::vector<PcKey>& keys) {
  if (KeyDeadlineMs(decoder) < 0 || nowMs < KeyDeadlineMs(decoder)) return;
  if (!decoder.Pending.empty()) {
    keys.push_back(PcKey{Esc, 0});
    for (size_t i = 1; i < decoder.Pending.size(); ++i)
      keys.push_back(PlainKey(static_cast<uint8_t>(decoder.Pending[i])));
    decoder.Pending.clear();
  }
  decoder.Skipping = false;
}

int64_t KeyDeadlineMs(const KeyDecoder& decoder) {
  if (decoder.Pending.empty() && !decoder.Skipping) return -1;
  return decoder.PendingSinceMs + EscapeWaitMs;
}

}  // namespace tarv
