// The end of one game: the final result, entry into the Hall of Fame, the
// Hall of Fame screen, the bulletin, the offer of another game and the
// goodbye lines.
#pragma once
#include <cstdint>
#include <string>

namespace tarv {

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
