// The configuration file named on the command line, and the choice between a local logon and
// the drop file of the configured BBS type.
#pragma once

namespace quenlow::detail {
// Reads the configuration file (parameter 1) into lockedBaud, dropPath, configField3 and
// configField4; then either takes a name for a local logon (parameter 2 "/L", any case) or has
// the drop-file reader of the configured BBS type fill the caller's fields. Every problem is
// reported on the local console and ends the program with exit code 0.
void ReadConfig();

// The BBS type whose reader ReadConfig called ("GAP", "DOOR32", ...), or "local logon".
const char* ConfiguredBbsType();
}  // namespace quenlow::detail
using namespace quenlow::detail;
