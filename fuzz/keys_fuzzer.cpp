// The key decoder with any bytes at any times: no crash, no sanitizer report,
// the pending buffer small, no bare 0 key, never more keys than bytes, and
// the same keys whether a read brings its bytes at once or one by one. The
// input is steps: a head byte (top bit: only the expiry runs; low 7 bits:
// how many bytes follow), then the milliseconds since the step before.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "term/KeyDecoder.h"

namespace {

// What the decoder keeps while a sequence is unfinished, at most.
constexpr size_t MaxPending = 16;

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckState(const tarv::KeyDecoder& decoder) {
  Check(decoder.Pending.size() <= MaxPending);
  Check(decoder.Pending.empty() || decoder.Pending[0] == '\x1b');
  Check((tarv::KeyDeadlineMs(decoder) < 0) == (decoder.Pending.empty() && !decoder.Skipping));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarv::KeyDecoder whole, single;  // fed each read at once / byte by byte
  std::vector<tarv::PcKey> wholeKeys, singleKeys;
  int64_t now = 0;
  size_t fed = 0;
  for (size_t at = 0; at + 2 <= size;) {
    const uint8_t head = data[at];
    now += data[at + 1];
    at += 2;
    const size_t count = std::min<size_t>(head & 0x7F, size - at);
    const std::string_view bytes(reinterpret_cast<const char*>(data + at), count);
    at += count;
    if (head & 0x80) {
      tarv::ExpireKeys(whole, now, wholeKeys);
      tarv::ExpireKeys(single, now, singleKeys);
      Check(tarv::KeyDeadlineMs(whole) < 0 || tarv::KeyDeadlineMs(whole) > now);
    } else {
      fed += count;
      tarv::DecodeKeys(whole, bytes, now, wholeKeys);
      if (bytes.empty()) tarv::DecodeKeys(single, bytes, now, singleKeys);
      for (size_t i = 0; i < bytes.size(); ++i)
        tarv::DecodeKeys(single, bytes.substr(i, 1), now, singleKeys);
    }
    CheckState(whole);
    Check(wholeKeys == singleKeys && whole.Pending == single.Pending &&
          whole.Skipping == single.Skipping);
    Check(wholeKeys.size() <= fed);
  }
  for (const tarv::PcKey& key : wholeKeys) Check(key.Char != 0 || key.Scan != 0);
  return 0;
}
