// The local console's direct video: the one emulated PC screen the sysop (or
// local player) sees, drawn on the real terminal with only changed cells sent.
#pragma once
#include <cstdint>
#include <string_view>

#include "term/PcScreen.h"

namespace tarv {

void VideoWrite(std::string_view bytes);
void VideoGotoXY(int x, int y);
int VideoWhereX();
int VideoWhereY();
void VideoSetWindow(int left, int top, int right, int bottom);
void VideoGetWindow(int& left, int& top, int& right, int& bottom);
void VideoClearWindow();
void VideoClearToEndOfLine();
void VideoSetForeground(uint8_t value);  // colour and blink bit
void VideoSetBackground(uint8_t value);  // 0..7
uint8_t VideoAttr();
void VideoSetAttr(uint8_t attr);

// Takes over the real terminal (raw mode, alternate screen) on first use.
void VideoOpen();
// Draws what changed since the last flush.
void VideoFlush();
// Gives the real terminal back exactly as it was.
void VideoClose();
// The real terminal has been taken over (and not yet given back).
bool VideoIsOpen();
// Something visible was written to the screen since the program started.
bool VideoHasContent();
// Hands the real terminal over to plain writes on the standard output (the
// local display left direct video): draws what is pending, puts the pen and
// line wrapping back to the terminal's normal; the next flush redraws all.
void VideoRelease();

// The screen as the program has written it (tests).
const PcScreen& VideoScreen();
void ResetVideo();

}  // namespace tarv
