// The telnet filter with any bytes from a socket: no crash, no sanitizer
// report, never more bytes out than in, input without IAC passed as it is,
// and the same data and state wherever the reads split the stream. The first
// byte seeds where the splits fall; the rest is the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "term/Telnet.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);

  tarv::TelnetFilter once;
  std::string onceOut;
  tarv::FilterTelnet(once, in, onceOut);
  Check(onceOut.size() <= in.size());
  Check(once.State <= 4);
  if (in.find('\xff') == std::string_view::npos) Check(onceOut == in && once.State == 0);

  // The same stream in reads of 1 to 8 bytes, sizes from a small generator.
  tarv::TelnetFilter split;
  std::string splitOut;
  uint32_t seed = data[0];
  for (size_t at = 0; at < in.size();) {
    seed = seed * 1103515245u + 12345u;
    const size_t count = std::min<size_t>(1 + (seed >> 16) % 8, in.size() - at);
    tarv::FilterTelnet(split, in.substr(at, count), splitOut);
    Check(split.State <= 4);
    at += count;
  }
  Check(splitOut == onceOut && split.State == once.State);
  return 0;
}
