#include "session/Session.h"

#include <array>
#include <cmath>

namespace tarv {

DoorSessionState DoorSession;

void ResetDoorSession() { DoorSession = DoorSessionState{}; }

std::string CutText(const std::string& text, size_t limit) {
  return text.size() <= limit ? text : text.substr(0, limit);
}

double RoundHalfAway(double x) {
  // From 2^52 up every double is whole (and NaN and the infinities stay).
  constexpr double WholeFrom = 4503599627370496.0;
  if (!(std::fabs(x) < WholeFrom)) return x;
  const double whole = std::trunc(x);
  // Below 2^52 the fraction x - whole is exact.
  return std::fabs(x - whole) >= 0.5 ? whole + std::copysign(1.0, x) : whole;
}

std::string VisibleText(const std::string& text) {
  // A name is the caller's own text, and whatever it holds would otherwise
  // reach every later caller's terminal as a command: an escape sequence
  // that clears or resets the screen, a bell, an AVATAR code (16h, 19h), a
  // NUL that some terminals stop at. The stand-in is one byte, so widths and
  // columns stay as they were, and a visible one, so a name made of nothing
  // else does not look blank; "?" is plain ASCII that every display kind
  // shows as itself, and says "some character was here".
  std::string shown = text;
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

namespace {

const std::array<const char*, 6> InitialNames = {
    "BBSINFO.DOC", "TARVHOF.TXT", "TARV.HOF", "DVK.LOG", "Tarvoline", TARV_VERSION};

std::array<std::string, 6> Names = {InitialNames[0], InitialNames[1], InitialNames[2],
                                    InitialNames[3], InitialNames[4], InitialNames[5]};

}  // namespace

std::string InfoDocName() { return Names[0]; }
std::string HofBulletinName() { return Names[1]; }
std::string HofFileName() { return Names[2]; }
std::string ErrorLogName() { return Names[3]; }
std::string ProductName() { return Names[4]; }
std::string ProductVersion() { return Names[5]; }

void SetNameString(uint8_t index, const std::string& text) {
  if (index < 1 || index > 6) return;
  Names[index - 1] = CutText(text, 79);
}

void ResetNameTable() {
  for (size_t i = 0; i < Names.size(); ++i) Names[i] = InitialNames[i];
}

}  // namespace tarv
