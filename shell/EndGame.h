// The end of one game: the final result, entry into the Hall of Fame, the
// Hall of Fame screen, the bulletin, the offer of another game and the
// goodbye lines.
#pragma once
#include <cstdint>
#include <string>

#include "shell/HallOfFame.h"

namespace tarv {

// The word the game names its players by in the bulletins' headings
// ("- This Month's Top Investors -").
inline constexpr const char* PlayersLabel = "Investors";

// What may follow the Hall of Fame screen of a game's end: another ranking's
// screen (a league's), after the final amount line and before the offer of
// another game. `newEntry` is this game's entry as the save made it, or
// nullptr when the result did not enter the Hall of Fame. The routine may
// talk to the caller; the end of game goes on as before when it returns.
using AfterHallOfFameRoutine = void (*)(const HallOfFameEntry* newEntry);
// nullptr (a board in no league): nothing follows. The layer above the shell
// that knows what follows sets it; ResetShellState clears it.
extern AfterHallOfFameRoutine AfterHallOfFame;

// The colour of a line of the Hall of Fame screen's list: light blue for
// the entry this game just made, bright white for place 1, green for the
// rest. A league's screen colours its list the same way.
void SetHallOfFameLineColour(int place, bool isNew);

// Closes one game. `label` names the players in the bulletin's heading
// ("Investors"); `completed`: the game ran its full course (only then may
// the result enter the Hall of Fame); `showDollars`: the result is a sum of
// dollars rather than points; `higherIsBetter`: the ranking order;
// `finalAmount`: the result (the score after the final valuation);
// `gameTimedOut`: the caller's time ran out during the game.
// Clears DoorSession.PlayAgainAllowed when no further game follows; the
// caller's name counts as unknown afterwards unless another game was chosen.
void EndGame(const std::string& label, bool completed, bool showDollars, bool higherIsBetter,
             int32_t finalAmount, bool gameTimedOut);

}  // namespace tarv
