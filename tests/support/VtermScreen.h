// A real terminal emulator (libvterm) as the oracle of what a caller or the
// sysop sees: bytes in, a screen of CP437 characters in PC colours out.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "term/PcScreen.h"

struct VTerm;
struct VTermScreen;

namespace tarv::test {

// One cell in PC terms.
struct VtermCell {
  uint8_t Char = ' ';        // CP437 byte ('?' for a character CP437 lacks)
  uint8_t Foreground = 7;    // 0-15, bold or a bright colour gives 8-15
  uint8_t Background = 0;    // 0-7 (a bright background counts as its base)
  bool Blink = false;
  // The PC attribute: foreground, background in bits 4-6, blink in bit 7.
  uint8_t Attr() const { return uint8_t(Foreground | (Background << 4) | (Blink ? 0x80 : 0)); }
};

class VtermScreen {
 public:
  explicit VtermScreen(int rows = 25, int columns = 80);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // Bytes as an ANSI-BBS terminal receives them from the caller's line:
  // CP437 text (bytes 80h-FFh are turned into the UTF-8 of their glyph, as
  // libvterm would take them for C1 controls), ESC[2J also homes the cursor
  // and a form feed clears the screen, as such terminals do.
  void Feed(std::string_view bytes);
  // Bytes as they are, UTF-8 text (what the local console is sent).
  void FeedUtf8(std::string_view bytes);

  // 1-based.
  VtermCell Cell(int row, int column) const;
  std::string RowText(int row) const;  // CP437 bytes, every column
  int CursorRow() const;
  int CursorColumn() const;
  int Bells() const { return bells_; }
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

 private:
  void Write(std::string_view bytes);
  static int OnBell(void* user);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_;
  int columns_;
  int bells_ = 0;
  int clearMatch_ = 0;  // how much of ESC[2J the last bytes fed matched
};

// The CP437 byte whose glyph is `code`, or '?' when there is none.
uint8_t UnicodeToCp437(char32_t code);

// "" when rows 1..rows of the two screens show the same characters in the
// same colours; otherwise a readable account of the first differences.
// A NUL cell of the PC screen counts as a blank; of a blank only the
// background is compared (its foreground cannot be seen).
std::string CompareScreens(const VtermScreen& terminal, const PcScreen& pc, int rows);

}  // namespace tarv::test
