// The sysop's status line on row 25 of the local console.
#pragma once
#include <cstdint>
#include <string>

namespace tarv {

struct StatusState {
  uint8_t StatusMode = 1;  // 0 keys, 1 caller and time, 2 driver, 3 display, 4 nothing
  std::string StatusLine;
  int32_t StatusDrawnAt = 0;
};
extern StatusState Status;

void DrawStatusLine();
void GetAttrPair(uint8_t pair[2]);
void SetAttrPair(uint16_t value);
void ResetStatusState();

}  // namespace tarv
