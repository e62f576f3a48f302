// What a door's --help and --version print.
#pragma once

#include "quenlow/run.h"

namespace quenlow {

// When argv[1] asks for the usage or the version: prints it to standard output and returns
// true. Any other first argument is the configuration file.
bool PrintUsageOrVersion(int argc, char** argv, const DoorProgram& program);

}  // namespace quenlow
