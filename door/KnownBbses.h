// What BBSes write into DOOR32.SYS that the format does not say, measured on
// the BBSes themselves. One row per BBS, found by the start of line 4, where
// the BBS writes its own name; a BBS without a row writes as the format says.
#pragma once
#include <array>
#include <string_view>

namespace tarv {

struct BbsDeviations {
  std::string_view NamePrefix;  // how line 4 begins
  bool TimeInSeconds;           // line 9 holds the seconds left, not the minutes
  bool PlainSocket;             // the socket handed over carries the caller's bytes as
                                // they are (no telnet), whatever line 1 says
};

inline constexpr std::array<BbsDeviations, 2> KnownBbsDeviations = {{
    // 480 on line 9 for a caller with 8 minutes left.
    {"WWIV", true, false},
    // Its socket I/O is a pass-through of data already decoded: a caller's
    // 255 arrives as one plain 255, though line 1 says telnet.
    {"Synchronet", false, true},
}};

// The row for the BBS named on line 4 (leading blanks aside); the row of a
// BBS that writes as the format says when none matches.
constexpr BbsDeviations DeviationsOf(std::string_view bbsName) {
  while (!bbsName.empty() && bbsName.front() == ' ') bbsName.remove_prefix(1);
  for (const BbsDeviations& row : KnownBbsDeviations)
    if (bbsName.starts_with(row.NamePrefix)) return row;
  return BbsDeviations{"", false, false};
}

}  // namespace tarv
