// The document pager: shows a text file whose first columns are a small
// command language (colours, clears, window, pauses, end), as the game's
// instructions and company profiles are written.
#pragma once
#include <string>

namespace tarv {

// Pages the file at `path` on both displays. Writes
// nothing when the file is missing or cannot be opened: the caller checks
// with FileExists first and reports a missing file itself. Neither clears
// the screen nor restores colours or window: the caller redraws afterwards.
// A read error after the file was opened ends the program with that error.
void ShowTextFile(const std::string& path);

}  // namespace tarv
