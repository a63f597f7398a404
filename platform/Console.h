// The local terminal: the sysop's (or the local player's) keyboard and screen
// on the process's standard input and output.
#pragma once
#include <string>
#include <string_view>

namespace tarv {

// The standard descriptors as the program found them. Any of 0, 1 and 2 that
// is closed is opened on /dev/null, so that no descriptor the program makes
// later (the signal pipe, a file) takes its number and is then read or
// written as standard input, output or error. Called first of all, before
// anything opens a descriptor.
void KeepStandardDescriptors();
// Standard input was closed when the program started (it leads to /dev/null
// since): a BBS that hands over a socket may close it, and the caller's line
// is then never standard I/O.
bool StandardInputWasClosed();

// True when standard input and output are a terminal the program may take
// over as its local console.
bool ConsoleIsTerminal();

// Whether standard output and standard input are terminals, as found the
// first time anyone asked (ConsoleStartup asks at start-up). The answers stay
// as found once the terminal is gone: a hung-up terminal is no terminal to
// the system any more, but its end is still the sysop's terminal going.
void ConsoleStartup();
bool ConsoleScreenIsTerminal();
bool ConsoleKeyboardIsTerminal();

// Puts the terminal into raw mode (no echo, no line editing, no signals from
// keys, no output translation) and remembers the settings it found; also
// switches to the alternate screen. ConsoleRestore puts everything back
// exactly; both are safe to call more than once.
void ConsoleOpen();
void ConsoleRestore();

// Writes bytes to the standard output as they are, all of them (retrying on
// EINTR and short writes). Returns false on a write error.
bool ConsoleWrite(std::string_view bytes);

// Whether the program has a keyboard on standard input at all (it has until
// told otherwise). Without one, waits do not watch standard input: a
// /dev/null there is always readable, and would wake every wait at once.
void ConsoleWatchKeyboard(bool on);

// Reads whatever keyboard bytes are waiting, without blocking. Returns the
// count read (0 when none wait), or -1 when standard input reached its end
// (from then on the keyboard is no longer polled and never yields keys).
// Once a read took all the keys there were (fewer than `size`), the program
// looks no further until it next waits: keys typed meanwhile are read then.
int ConsoleRead(char* buffer, int size);

// Writes bytes to the standard error as they are, all of them (retrying like
// ConsoleWrite): where a program without a console of its own tells the
// sysop why it stopped (BBSes log it). Returns false on a write error.
bool ErrorWrite(std::string_view bytes);

// The terminal speaks UTF-8 (from LC_ALL, LC_CTYPE, LANG; while the console
// is open, as they said when it was opened).
bool ConsoleUtf8();

// Rows and columns of the terminal (24 x 80 when unknown).
void ConsoleSize(int& rows, int& columns);

// --- test double ---------------------------------------------------------
// A fake console: writes are collected, keys come from FakeKeyboard (Wait.h).
void UseFakeConsole(bool on);
// Everything written since the last call, and clears it.
std::string TakeFakeConsoleOutput();
void SetFakeConsoleUtf8(bool utf8);
// What the fake console's standard output and input stand for (both
// terminals until set).
void SetFakeConsoleTerminals(bool screen, bool keyboard);
// The fake keyboard reaches its end once its scripted bytes are read.
void EndFakeKeyboard();
// With the fake console in use, standard-error writes are collected too:
// everything written there since the last call, and clears it.
std::string TakeFakeErrorOutput();

}  // namespace tarv
