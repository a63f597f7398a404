// The game driver: a new game, the ten market years, the final valuation and
// the score, and the program's game part.
#pragma once
#include <cstdint>
#include <string_view>

namespace tarv {

// The keys of the display-mode menu: ANSI colour and monochrome, AVATAR
// colour and monochrome when the sysop allows AVATAR, and leaving.
inline constexpr std::string_view AvatarMenuKeys = "1234Q";
inline constexpr std::string_view AnsiMenuKeys = "12Q";

// The program's game part, run after start-up: the entry screens (screen
// check, display-mode menu, title and instructions), then games with the end
// of game after each while another one is allowed (on a board in a league,
// with the league's screen after the Hall of Fame's). Returns when the last
// game is over; the screen check and the menu's Q end the program instead.
void RunGame();

// The daily event (/E), run instead of the game: the Hall of Fame's upkeep
// (RunDailyEvent), then on a board in a league the league's part
// (RunLeagueEvent), and one line on the standard output of what they did.
// A failure of the Hall of Fame's files ends the program with the run-time
// I/O error instead; once that part is done, a failure of the league's work
// is one line on the standard error. Returns the exit code: 0, or
// LeagueEventFailed.
int PerformDailyEvent();
// The daily event's exit code when the league's part could not be done.
inline constexpr int LeagueEventFailed = 1;

// The BBS's own name for the goodbye lines and the bulletin title, from the
// environment variable DVKBOARD (cut to 255 characters); unset or empty
// leaves it empty.
void ReadBoardName();

// Sets the game state back for one game and seeds the market's random
// numbers from the time of day.
void NewGame();
// The ten-year loop, the final board, the valuation and the score (left in
// Game.PlayerCash).
void PlayGame();

// Adds the value of the holdings in active companies to the cash and turns
// the total into the score: trunc(total x (10000.0 / ComputerAssets)).
void FinalValuation();
// The score of `totalAssets` against the benchmark's value.
int32_t FinalScore(int32_t totalAssets, double computerAssets);

}  // namespace tarv
