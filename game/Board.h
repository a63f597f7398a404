// The Big Board: the title, one row per company with its number, ticker,
// price, last change and price history, and the two-line legend of the
// commands. It fills rows 1 to 14; the dialogs below it use rows 16 on.
#pragma once
#include <cstdint>
#include <string_view>

#include "game/GameState.h"

namespace tarv {

// `keys` decides which legend letters are lit; `full` draws the whole board,
// otherwise only the newest year is updated in place (Game.Year 1..10, the
// board already on the screen).
void DrawBoard(CommandKeys keys, bool full);

// One legend item such as "[B]uy or ": all in colour/mono, its command letter
// (the second character) in white when `allowed`.
void WriteMenuItem(std::string_view text, uint8_t colour, uint8_t mono, bool allowed);

}  // namespace tarv
