// Telnet commands out of a socket line's input. The program does no
// negotiation: whatever the caller's client proposes goes unanswered (which
// telnet reads as a refusal), and only the caller's own bytes are kept.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

inline constexpr uint8_t TelnetIac = 0xFF;

// Where the filter stands between two reads: a command may be split
// anywhere, even between IAC and the byte after it.
struct TelnetFilter {
  uint8_t State = 0;  // 0 data, else inside a command (see Telnet.cpp)
};

// Appends to `out` the data bytes of `in`: IAC with a command byte (two
// bytes), IAC WILL/WONT/DO/DONT with an option (three bytes) and IAC SB ...
// IAC SE are removed; IAC IAC is one 0xFF data byte.
void FilterTelnet(TelnetFilter& filter, std::string_view in, std::string& out);

}  // namespace tarv
