#include "shell/EntryScreens.h"

#include <string>

#include "session/Session.h"
#include "platform/Exit.h"
#include "shell/ShellState.h"
#include "term/Input.h"
#include "term/Output.h"

namespace tarv {

namespace {

struct ModeChoice {
  uint8_t Key;
  const char* Text;
};

// The menu, in the order it is written. Q comes first; the two direct-video
// choices last, after the ANSI/AVATAR ones.
constexpr ModeChoice ModeChoices[] = {
    {'Q', "None - Exit game now"},
    {'0', "ASCII text"},
    {'1', "ANSI Color"},
    {'2', "ANSI Monochrome"},
    {'3', "AVATAR/1 Color"},
    {'4', "AVATAR/1 Monochrome"},
    {'C', "Direct Video Color"},
    {'M', "Direct Video Monochrome"},
};

// Letters a-z become capitals; every other byte stays as it is.
uint8_t Upper(uint8_t key) { return (key >= 'a' && key <= 'z') ? uint8_t(key - 'a' + 'A') : key; }

bool InSet(std::string_view set, uint8_t key) {
  // A key 0 (the first half of an extended key) is in no set.
  return key != 0 && set.find(char(key)) != std::string_view::npos;
}

void Line(std::string_view text) { WriteText(text, true); }

// The chosen menu key's effect on the display state (Q never gets here).
void CarryOut(uint8_t key) {
  switch (key) {
    case '0':
      if (DoorSession.LocalMode) {
        SetLocalDisplay(DisplayAscii);
      } else {
        Display.RemoteDisplay = DisplayAscii;
      }
      break;
    case '1': ApplyDisplayMode(true, DisplayAnsi); break;
    case '2': ApplyDisplayMode(false, DisplayAnsi); break;
    case '3': ApplyDisplayMode(true, DisplayAvatar); break;
    case '4': ApplyDisplayMode(false, DisplayAvatar); break;
    case 'C':
    case 'M':
      // The local screen stays the direct-video one it has been since
      // start-up; nothing is sent to a caller any more but plain text.
      Display.RemoteDisplay = DisplayNone;
      Display.LocalDisplay = DisplayDirect;
      Display.LocalColor = key == 'C';
      break;
    default: break;
  }
}

}  // namespace

void CheckScreenLines(uint8_t minLines) {
  Line("");
  Line("Your setup shows that your screen only displays " +
       IntToText(DoorSession.ScreenLines, 0) + " lines.");
  Line("This game requires a minimum of " + IntToText(minLines, 0) + " lines.");
  Line("Check your BBS settings and make the needed changes before trying again.");
  WriteText("Thank you.  Please press almost any key to return to your BBS. ", false);
  FlushInput();
  ShellLastKey = GetKey();
  Line("");
  Line("");
  Line("Please wait... returning to the BBS.");
  EndProgram(0);
}

void ApplyDisplayMode(bool colour, uint8_t kind) {
  Display.LocalColor = colour;
  if (DoorSession.LocalMode) {
    SetLocalDisplay(kind);
  } else {
    Display.RemoteColor = colour;
    Display.RemoteDisplay = kind;
  }
}

void WriteModeChoice(uint8_t key, std::string_view text, std::string_view workingSet) {
  if (!InSet(workingSet, key)) return;
  Line("       \"" + std::string(1, char(key)) + "\" " + std::string(text));
}

void ChooseDisplayMode(MenuKeys allowedKeys) {
  std::string working(allowedKeys);
  Line("");
  Line("Before we get started, please pick a display mode: ");
  Line("");
  // Direct video exists only on the local console: a caller never sees it
  // offered, whatever the allowed keys say.
  if (DoorSession.LocalMode) {
    working += "CM";
  } else {
    std::erase_if(working, [](char key) { return key == 'C' || key == 'M'; });
  }
  for (const ModeChoice& choice : ModeChoices) WriteModeChoice(choice.Key, choice.Text, working);
  Line("");

  // Keys outside the menu are ignored without echo or sound.
  do {
    ShellLastKey = Upper(GetKey());
  } while (!InSet(working, ShellLastKey));

  if (ShellLastKey == 'Q') EndProgram(0);
  CarryOut(ShellLastKey);

  Line("");
  SetColorPair(10, 15);
  Line("Thank you.  Please enjoy the game.");
}

bool ShowTitleScreen(bool offerInstructions) {
  // A caller's title is shown on the local console too, even with the
  // sysop's mirror switched off.
  const bool echo = DoorSession.LocalEcho;
  if (!DoorSession.LocalMode) DoorSession.LocalEcho = true;

  SetBackground(0);
  SetColorPair(14, 15);
  ClearScreen();
  WriteText(ProductName(), false);
  SetColorPair(3, 7);
  Line(" version " + ProductVersion() + ".");
  Line("");
  SetColor(15);
  WriteText(std::string(DoorLibraryName), false);
  SetColorPair(3, 7);
  Line(" version " + std::string(DoorLibraryVersion) + ".");
  Line("");

  // The prompt stands on the last line of the caller's screen.
  GotoXY(1, DoorSession.ScreenLines);
  SetColorPair(13, 7);
  WriteText(offerInstructions ? "Press \"I\" for instructions, or almost any other key to begin. "
                              : "Press almost any key to begin. ",
            false);
  FlushInput();
  ShellLastKey = Upper(GetKey());

  DoorSession.LocalEcho = echo;
  return ShellLastKey == 'I';
}

}  // namespace tarv
