#include "tests/support/VtermScreen.h"

#include <vterm.h>

#include <cstdio>
#include <map>

namespace tarv::test {

namespace {

// ANSI colour number offset <-> PC colour index (the map is its own inverse).
constexpr uint8_t PcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

const std::map<char32_t, uint8_t>& ReverseCp437() {
  static const std::map<char32_t, uint8_t> table = [] {
    std::map<char32_t, uint8_t> t;
    for (int b = 255; b >= 0; --b) t[Cp437ToUnicode(uint8_t(b))] = uint8_t(b);
    t[U' '] = ' ';  // byte 00h shares the space's glyph
    return t;
  }();
  return table;
}

std::string Hex(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", value);
  return text;
}

std::string Shown(uint8_t c) {
  if (c >= 0x20 && c < 0x7F) return std::string("'") + char(c) + "'";
  return Hex(c);
}

}  // namespace

uint8_t UnicodeToCp437(char32_t code) {
  const auto& table = ReverseCp437();
  auto it = table.find(code);
  return it == table.end() ? uint8_t('?') : it->second;
}

VtermScreen::VtermScreen(int rows, int columns) : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  static const VTermScreenCallbacks callbacks = {
      nullptr, nullptr, nullptr, nullptr, &VtermScreen::OnBell, nullptr, nullptr, nullptr};
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

int VtermScreen::OnBell(void* user) {
  ++static_cast<VtermScreen*>(user)->bells_;
  return 1;
}

void VtermScreen::Write(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

void VtermScreen::Feed(std::string_view bytes) {
  static constexpr char Clear[] = "\x1b[2J";
  std::string out;
  for (char c : bytes) {
    uint8_t b = uint8_t(c);
    if (b >= 0x80) {
      AppendUtf8(out, Cp437ToUnicode(b));
    } else if (b == 0x0C) {
      out += "\x1b[2J\x1b[H";
    } else {
      out += c;
    }
    if (c == Clear[clearMatch_]) {
      if (++clearMatch_ == 4) {
        out += "\x1b[H";
        clearMatch_ = 0;
      }
    } else {
      clearMatch_ = c == '\x1b' ? 1 : 0;
    }
  }
  Write(out);
}

void VtermScreen::FeedUtf8(std::string_view bytes) { Write(bytes); }

VtermCell VtermScreen::Cell(int row, int column) const {
  VtermCell result;
  VTermScreenCell cell{};
  VTermPos pos{row - 1, column - 1};
  if (vterm_screen_get_cell(screen_, pos, &cell) == 0) return result;
  result.Char = cell.chars[0] == 0 ? uint8_t(' ') : UnicodeToCp437(cell.chars[0]);
  VTermColor fg = cell.fg, bg = cell.bg;
  if (cell.attrs.reverse) std::swap(fg, bg);
  if (VTERM_COLOR_IS_DEFAULT_FG(&fg)) {
    result.Foreground = 7;
  } else if (VTERM_COLOR_IS_INDEXED(&fg) && fg.indexed.idx < 16) {
    result.Foreground = uint8_t(PcOfAnsi[fg.indexed.idx & 7] | (fg.indexed.idx & 8));
  }
  if (cell.attrs.bold) result.Foreground |= 8;
  if (VTERM_COLOR_IS_DEFAULT_BG(&bg)) {
    result.Background = 0;
  } else if (VTERM_COLOR_IS_INDEXED(&bg) && bg.indexed.idx < 16) {
    result.Background = PcOfAnsi[bg.indexed.idx & 7];
  }
  result.Blink = cell.attrs.blink != 0;
  return result;
}

std::string VtermScreen::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) text += char(Cell(row, column).Char);
  return text;
}

int VtermScreen::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int VtermScreen::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

std::string CompareScreens(const VtermScreen& terminal, const PcScreen& pc, int rows) {
  std::string report;
  int differences = 0;
  int firstRow = 0;
  for (int row = 1; row <= rows && row <= PcRows && row <= terminal.Rows(); ++row) {
    for (int column = 1; column <= PcColumns && column <= terminal.Columns(); ++column) {
      VtermCell seen = terminal.Cell(row, column);
      PcCell want = pc.Cells[size_t(row - 1)][size_t(column - 1)];
      uint8_t wantChar = want.Char == 0 ? uint8_t(' ') : want.Char;
      // A blank shows only its background: its foreground and blink are
      // invisible, and terminals differ in what they keep there.
      bool blank = wantChar == ' ' || wantChar == 0xFF;
      bool same = seen.Char == wantChar &&
                  (blank ? seen.Background == ((want.Attr >> 4) & 7) : seen.Attr() == want.Attr);
      if (same) continue;
      if (firstRow == 0) firstRow = row;
      if (++differences <= 8) {
        report += "row " + std::to_string(row) + " col " + std::to_string(column) +
                  ": terminal " + Shown(seen.Char) + " " + Hex(seen.Attr()) + ", PC " +
                  Shown(wantChar) + " " + Hex(want.Attr) + "\n";
      }
    }
  }
  if (differences == 0) return "";
  if (differences > 8) report += "... " + std::to_string(differences) + " cells differ\n";
  report += "terminal row " + std::to_string(firstRow) + ": [" + terminal.RowText(firstRow) + "]\n";
  report += "PC row       " + std::to_string(firstRow) + ": [" + ScreenRowText(pc, firstRow) + "]\n";
  return report;
}

}  // namespace tarv::test
