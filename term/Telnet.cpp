#include "term/Telnet.h"

namespace tarv {

namespace {

constexpr uint8_t Se = 0xF0;    // end of subnegotiation
constexpr uint8_t Sb = 0xFA;    // subnegotiation begins
constexpr uint8_t Will = 0xFB;  // WILL, WONT, DO, DONT: 0xFB to 0xFE, an option follows
constexpr uint8_t Dont = 0xFE;

enum : uint8_t {
  Data = 0,
  AfterIac,      // IAC came: the command byte is next
  Option,        // WILL/WONT/DO/DONT came: the option byte is next
  Sub,           // inside IAC SB ...
  SubAfterIac,   // IAC inside a subnegotiation
};

}  // namespace

void FilterTelnet(TelnetFilter& filter, std::string_view in, std::string& out) {
  for (const char c : in) {
    const uint8_t b = static_cast<uint8_t>(c);
    switch (filter.State) {
      case Data:
        if (b == TelnetIac) {
          filter.State = AfterIac;
        } else {
          out.push_back(c);
        }
        break;
      case AfterIac:
        if (b == TelnetIac) {
          out.push_back(c);  // IAC IAC: the byte 0xFF itself
          filter.State = Data;
        } else if (b >= Will && b <= Dont) {
          filter.State = Option;
        } else if (b == Sb) {
          filter.State = Sub;
        } else {
          filter.State = Data;  // NOP, GA, AYT, a stray SE ...: a two-byte command
        }
        break;
      case Option:
        filter.State = Data;
        break;
      case Sub:
        if (b == TelnetIac) filter.State = SubAfterIac;
        break;
      case SubAfterIac:
        if (b == Se) {
          filter.State = Data;
        } else if (b == TelnetIac) {
          filter.State = Sub;  // a doubled 0xFF inside the subnegotiation's data
        } else if (b >= Will && b <= Dont) {
          // A client that never closed its subnegotiation: the next command
          // has begun.
          filter.State = Option;
        } else if (b == Sb) {
          filter.State = Sub;
        } else {
          filter.State = Data;
        }
        break;
      default:
        filter.State = Data;
        break;
    }
  }
}

}  // namespace tarv
