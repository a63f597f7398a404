#include "game/YearEnd.h"

#include "session/Session.h"
#include "game/GameState.h"
#include "term/Input.h"
#include "term/Output.h"

namespace tarv {

void YearEndReport() {
  SetWindow(1, 16, 80, DoorSession.ScreenLines);
  ClearScreen();

  // A company never both splits and folds in one year.
  for (int i = 0; i < CompanyCount; ++i) {
    const Company& c = CompanyTable[i];
    if (Game.SplitFlags[i]) {
      SetColor(15);
      WriteText(c.Name, false);
      SetColorPair(11, 7);
      WriteText(" has split 2 for 1 !!!", true);
    } else if (Game.FoldFlags[i]) {
      SetColorPair(12, 15);
      WriteText(c.Name, false);
      SetColorPair(4, 7);
      WriteText(" has folded.", true);
    }
  }

  // Always shown, also for a year without payments.
  SetColorPair(6, 7);
  WriteText("You made ", false);
  SetColorPair(2, 15);
  WriteText("$", false);
  SetColorPair(10, 15);
  WriteText(IntToText(Game.YieldTotal, 0), false);
  SetColorPair(6, 7);
  WriteText(" in yield payments this year.", true);

  WriteText("", true);
  WriteText("Press almost any key to continue. ", false);
  FlushInput();
  Game.LastKey = GetKey();

  Game.SplitFlags.fill(false);
  Game.FoldFlags.fill(false);
}

}  // namespace tarv
