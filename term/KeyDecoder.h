// Turns the bytes a local terminal sends for its keys into PC keys: ordinary
// characters as they are, function and cursor keys as extended keys (char 0
// and the PC scan code). Takes "now" from its caller.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

struct PcKey {
  uint8_t Char = 0;  // 0 for an extended key
  uint8_t Scan = 0;  // the scan code of an extended key
  bool operator==(const PcKey&) const = default;
};

// How long a lone ESC waits for the rest of a sequence before it counts as
// the ESC key.
inline constexpr int64_t EscapeWaitMs = 50;

struct KeyDecoder {
  std::string Pending;         // an escape sequence not yet complete
  int64_t PendingSinceMs = 0;  // when its first byte came
  bool Skipping = false;       // an over-long sequence is being dropped up to its end
};

// Feeds bytes that came at `nowMs`; appends the finished keys to `keys`.
void DecodeKeys(KeyDecoder& decoder, std::string_view bytes, int64_t nowMs,
                std::vector<PcKey>& keys);
// Gives up on a pending sequence that has waited EscapeWaitMs: appends its
// bytes as keys (a lone ESC is the ESC key).
void ExpireKeys(KeyDecoder& decoder, int64_t nowMs, std::vector<PcKey>& keys);
// When ExpireKeys will next have something to do, or -1.
int64_t KeyDeadlineMs(const KeyDecoder& decoder);

}  // namespace tarv
