// Waiting without spinning: block until a key, a byte from the line or a
// caught signal can be read, or until a timeout. An idle program uses no CPU.
#pragma once
#include <cstdint>
#include <string>

namespace tarv {

// Blocks in poll() on the keyboard (unless it reached its end), the line's
// descriptor and the signal wake-up pipe, at most timeoutMs milliseconds
// (timeoutMs < 0: no limit). Returns when something may be readable, a signal
// came, or the time ran out. Retries EINTR.
void WaitForInput(int64_t timeoutMs);

// Gives the time slice away for a moment (between file-lock attempts).
void YieldSlice();
// Waits `ms` milliseconds without looking at input (with the fake clock: moves
// it on instead).
void PauseMs(int64_t ms);

// --- test double ---------------------------------------------------------
// With the fake clock in use, waits never block: scripted input arrives at
// its fake time, and a wait with nothing due advances the fake clock to the
// next arrival or by the timeout, whichever is first. A wait with no limit,
// no input due and no input left to come calls the script-end hook (which a
// test makes throw), since the program would wait for ever.
enum class FakeSource { Keyboard, Line };
// Queues bytes that arrive `afterMs` after the previous scripted item arrived
// (or after now, for the first one).
void FakeInput(FakeSource source, const std::string& bytes, int64_t afterMs = 0);
// Bytes that have arrived by now and not been read yet, per source.
bool FakeInputWaiting(FakeSource source);
int FakeInputRead(FakeSource source, char* buffer, int size);
// Scripted bytes of both sources not yet arrived or read.
bool FakeInputPending();
void ClearFakeInput();
using ScriptEndHook = void (*)();
void SetScriptEndHook(ScriptEndHook hook);
// How many waits and how much fake time they covered (for CPU-use checks).
int64_t FakeWaitCount();
// No scripted input, the default script-end hook (abort), the count at 0.
void ResetWaitState();

}  // namespace tarv
