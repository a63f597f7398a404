// The screens a session opens with: the check of the caller's screen height,
// the display-mode menu and the title screen.
#pragma once
#include <cstdint>
#include <string_view>

namespace tarv {

// A set of menu keys, upper case ("12Q").
using MenuKeys = std::string_view;

// Tells the caller that their screen (DoorSession.ScreenLines) has fewer
// than `minLines` lines, waits for a key and ends the program with exit
// code 0 through its exit routines.
[[noreturn]] void CheckScreenLines(uint8_t minLines);

// The display-mode menu: offers the choices whose keys are in `allowedKeys`
// (plus the two direct-video choices C and M in local mode), waits for one
// of them and sets the display state by it. Choice Q ends the program with
// exit code 0 instead of returning.
void ChooseDisplayMode(MenuKeys allowedKeys);

// Colour flag and display kind of a chosen ANSI or AVATAR mode: in local
// mode the local display takes the kind (the remote one is left alone);
// otherwise the caller's display takes kind and colour, and the local
// display mirrors in the same colour choice.
void ApplyDisplayMode(bool colour, uint8_t kind);

// One menu line, "       \"<key>\" <text>", when `key` is in `workingSet`.
void WriteModeChoice(uint8_t key, std::string_view text, std::string_view workingSet);

// The title screen: product and door library with their versions, and a
// prompt on the last line of the caller's screen that offers the
// instructions when `offerInstructions`. Returns whether the key pressed was
// I (either case), whatever the prompt offered.
bool ShowTitleScreen(bool offerInstructions);

}  // namespace tarv
