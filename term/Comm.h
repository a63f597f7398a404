// The caller's line as the rest of the program sees it: send a byte, look for
// and read received bytes, test the carrier, hang up. Bytes gather and go to
// the line in large writes (when the program waits for a key, pauses, or a
// few kilobytes have gathered).
#pragma once
#include <cstdint>
#include <string>

namespace tarv {

inline constexpr uint8_t CommNone = 0;
inline constexpr uint8_t CommInternal = 2;
inline constexpr uint8_t CommFossil = 3;

struct CommStateRecord {
  bool CommOpened = false;
  uint8_t CommKind = CommNone;
  std::string CommStateText = " No Comm";
};
extern CommStateRecord Comm;

inline constexpr int RxSize = 1024;

uint8_t OpenCommPort();
void SendByte(uint8_t b);
bool ByteWaiting();
uint8_t ReadByte();
void PurgeInput();
bool CarrierPresent();
void HangUp();
// Hands the gathered output to the line now.
void FlushLine();
// A hang-up signal was taken: the caller is gone, whatever the line says.
void NoteCallerHungUp();

void ResetCommState();

}  // namespace tarv
