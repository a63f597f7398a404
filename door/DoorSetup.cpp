#include "door/DoorSetup.h"

#include "door/CommandLine.h"
#include "door/FatalError.h"

namespace tarv {

void DoorSetupInit() {
  // The name table's own start-up step comes first: every fatal error of the
  // parse below writes to the log where DVKLOG puts it.
  ResolveErrorLogPath();

  // The hang-up write-back joins the exit chain here, before any option is
  // parsed, once the serial line exists to lose a caller on.

  ParseCommandLine();
}

}  // namespace tarv
