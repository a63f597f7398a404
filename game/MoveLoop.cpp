#include "game/MoveLoop.h"

#include "session/Session.h"
#include "game/Board.h"
#include "game/Portfolio.h"
#include "shell/Pager.h"
#include "term/FileAccess.h"
#include "term/Input.h"
#include "term/Output.h"
#include "term/StatusLine.h"
#include "term/Tasker.h"

namespace tarv {

namespace {

constexpr char Bell[] = "\a";
// Ten seconds of timer ticks between redraws of the sysop's status line.
constexpr int32_t StatusRedrawTicks = 182;

void Write(std::string_view text) { WriteText(text, false); }
void WriteLine(std::string_view text) { WriteText(text, true); }

bool IsDigit(uint8_t key) { return key >= '0' && key <= '9'; }

void OpenDialogWindow() {
  SetWindow(1, 16, 80, DoorSession.ScreenLines);
  ClearScreen();
}

// The pause after a buy or a sell: the prompt on window row 8.
void Pause() {
  GotoXY(76, 7);
  WriteLine("");
  Write("Press almost any key to continue. ");
  FlushInput();
  Game.LastKey = GetKey();
}

// The question for an amount, with its maximum; returns the typed line.
std::string AskAmount(const char* question, const Company& c, int32_t max) {
  SetColor(7);
  Write(question);
  SetColorPair(11, 15);
  Write(c.Name);
  SetColor(7);
  Write("? [M=");
  SetColor(15);
  Write(IntToText(max, 0));
  SetColor(7);
  Write("] > ");
  SetColor(15);
  std::string line;
  ReadLine(line);
  SetColor(7);
  return line;
}

// Reports the money moved: "You spent $..." or "You raised $...".
void ReportAmount(const char* lead, int64_t amount) {
  Write(lead);
  SetColorPair(10, 15);
  Write(IntToText(ClampToInt32(amount), 0));
  SetColor(7);
  WriteLine(" in cash.");
}

void Buy() {
  WriteLine("Buy");
  SetColor(7);
  Write("  Please choose which company > ");
  SetColor(15);
  FlushInput();
  do {
    Game.LastKey = GetKey();
  } while (!(IsDigit(Game.LastKey) && CompanyTable[Game.LastKey - '0'].Active));
  const int ci = Game.LastKey - '0';
  Company& c = CompanyTable[ci];
  SetColor(15);
  WriteLine(std::string(1, static_cast<char>(Game.LastKey)));

  if (c.Price > Game.PlayerCash) {
    WriteLine("");
    WriteLine("You do not have enough cash to buy any shares of this stock.");
    Pause();
    return;
  }

  const int32_t max = Game.PlayerCash / c.Price;
  const int32_t n = ParseAmount(AskAmount("Buy how many shares of ", c, max), max);
  // n <= cash / price, so the cost fits the cash.
  const int32_t cost = n * c.Price;
  if (n > 0) {
    if (Game.Holdings[ci] == 0) ++Game.HeldCount;
    Game.Holdings[ci] = ClampToInt32(int64_t{Game.Holdings[ci]} + n);
    Game.PlayerCash -= cost;
  }

  WriteLine("");
  SetColor(7);
  if (n == 0) WriteLine("No shares bought.");
  else ReportAmount("You spent $", cost);
  Pause();
}

void Sell() {
  WriteLine("Sell");
  if (Game.HeldCount == 0) {
    WriteLine("");
    WriteLine("You have no shares of stock to sell.");
    Pause();
    return;
  }

  SetColor(7);
  Write("Please choose which company (");
  for (int i = 0; i < CompanyCount; ++i) {
    if (!CompanyTable[i].Active || Game.Holdings[i] <= 0) continue;
    SetColor(15);
    Write(IntToText(i, 0));
    SetColor(7);
    Write(",");
  }
  // One column back, onto the last character written (normally the last
  // comma), which the closing bracket overwrites. A backspace moves the
  // cursor left on every display kind, plain ones included.
  Write("\b");
  Write(") > ");
  FlushInput();

  // Shares of a folded company can still be sold, at its price of 0.
  do {
    Game.LastKey = GetKey();
  } while (!(IsDigit(Game.LastKey) && Game.Holdings[Game.LastKey - '0'] > 0));
  const int ci = Game.LastKey - '0';
  const Company& c = CompanyTable[ci];
  SetColor(15);
  WriteLine(std::string(1, static_cast<char>(Game.LastKey)));
  WriteLine("");

  const int32_t held = Game.Holdings[ci];
  const int32_t n = ParseAmount(AskAmount("Sell how many shares of ", c, held), held);
  int64_t raised = 0;
  if (n > 0) {
    if (n == held) --Game.HeldCount;
    Game.Holdings[ci] = held - n;
    // Holdings grown by many splits can raise more than int32 holds: the
    // cash stops at its limit, and the report says what was credited.
    const int32_t before = Game.PlayerCash;
    Game.PlayerCash = ClampToInt32(int64_t{before} + int64_t{n} * c.Price);
    raised = int64_t{Game.PlayerCash} - before;
  }

  WriteLine("");
  SetColor(7);
  if (n == 0) WriteLine("No shares sold.");
  else ReportAmount("You raised $", raised);
  Pause();
}

void TimeRemaining() {
  OpenDialogWindow();
  SetColorPair(14, 7);
  if (DoorSession.TimeLimitActive) {
    Write("You have less than ");
    SetColor(15);
    Write(IntToText(MinutesLeft() + 1, 0));
    SetColorPair(14, 7);
    Write(" minutes remaining.");
  } else {
    Write("This function is not operational.");
  }
  GotoXY(1, 2);
  Write("Press almost any key to continue. ");
  FlushInput();
  Game.LastKey = GetKey();
  ClearScreen();
}

void Quit() {
  // At the final board Q ends the game without a question.
  if (Game.Year == 10) {
    Game.QuitFlag = true;
    return;
  }
  WriteLine("Q");
  SetColorPair(14, 7);
  Write("Do you really want to quit? [");
  SetColor(15);
  Write("Y");
  SetColorPair(14, 7);
  Write("/");
  SetColor(15);
  Write("N");
  SetColorPair(14, 7);
  Write("] ");
  SetColor(15);
  do {
    Game.LastKey = UpperKey(GetKey());
  } while (Game.LastKey != 'Y' && Game.LastKey != 'N');
  if (Game.LastKey == 'Y') {
    Game.QuitFlag = true;
    WriteLine("Yes");
  } else {
    Write("No");  // the next pass clears the window
  }
}

// Returns false when the time has run out (the game is then over).
bool CheckTime() {
  if (!DoorSession.TimeLimitActive) return true;
  TimerTick();
  // The caller has less than m minutes.
  const int32_t m = MinutesLeft() + 1;
  if (Timer.TimeExpired) {
    SetColorPair(12, 15);
    WriteLine("Your time limit has expired.  Game is being exited.");
    Game.GameTimedOut = true;
    return false;
  }
  if (m <= Game.WarnMinutes) {
    if (m < Game.WarnMinutes) {
      // A new, lower minute value: the status line shows the time, and one beep.
      Status.StatusMode = 1;
      DrawStatusLine();
      Game.WarnMinutes = static_cast<uint16_t>(m);
      Write(Bell);
    }
    SetColorPair(12, 7);
    Write("You have less than ");
    SetColor(15);
    Write(IntToText(m, 0));
    SetColorPair(12, 7);
    WriteLine(" minutes left.");
  }
  return true;
}

void ShowDocument(const char* name) {
  const std::string path = Tasker.ProgramDir + name;
  if (FileExists(path)) ShowTextFile(path);
  else ReportMissingFile(name);
}

}  // namespace

int32_t ParseAmount(std::string line, int32_t max) {
  TrimSpaces(line);
  if (line.empty()) return 0;
  const uint8_t first = static_cast<uint8_t>(line[0]);
  if (IsDigit(first)) {
    int64_t value = 0;
    for (char ch : line) {
      if (!IsDigit(static_cast<uint8_t>(ch))) return 0;
      value = value * 10 + (ch - '0');
      if (value > INT32_MAX) return 0;  // does not fit 32 bits
    }
    return (value > 0 && value <= max) ? static_cast<int32_t>(value) : 0;
  }
  if (first == 'M' || first == 'm') return max;
  return 0;
}

void ShowInstructions() { ShowDocument("TARVOL.INS"); }
void ShowProfiles() { ShowDocument("TARVOL.PRO"); }

void MoveLoop(CommandKeys keys) {
  for (;;) {
    OpenDialogWindow();
    if (!CheckTime()) return;

    SetColorPair(3, 7);
    Write("You have ");
    SetColorPair(10, 15);
    std::string cash = "$";
    cash += IntToText(Game.PlayerCash, 0);
    Write(cash);
    SetColorPair(3, 7);
    Write(" cash.  Enter move > ");
    SetColor(15);

    for (;;) {
      FlushInput();
      TimerTick();
      if (Timer.TickCount - Status.StatusDrawnAt >= StatusRedrawTicks) DrawStatusLine();
      Game.LastKey = GetKey();
      if (KeyInSet(keys, Game.LastKey)) break;
      Write(Bell);
    }

    switch (UpperKey(Game.LastKey)) {
      case 'B': Buy(); break;
      case 'S': Sell(); break;
      case 'R': DrawBoard(keys, true); break;
      case 'P':
        ShowPortfolio();
        DrawBoard(keys, true);
        break;
      case 'N': return;  // the trading year is over
      case 'I':
        ShowInstructions();
        DrawBoard(keys, true);
        break;
      case 'L':
        ShowProfiles();
        DrawBoard(keys, true);
        break;
      case 'T': TimeRemaining(); break;
      case 'Q': Quit(); break;
      default: break;
    }
    if (Game.QuitFlag) return;
  }
}

}  // namespace tarv
