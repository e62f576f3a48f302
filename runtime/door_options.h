// The door's own options on its command line (--name, --name=value after CONFIG): taken out
// before the door layer reads its parameters, kept for DoorOption and DoorOptionValue.
#pragma once

#include <string>
#include <vector>

#include "quenlow/run.h"

namespace quenlow {

// What TakeDoorOptions leaves: the arguments the door layer reads, and the first option given
// that the door did not declare (empty when none).
struct DoorCommandLine {
  std::vector<const char*> args;  // argv without the door's options; argv[0] first
  std::string undeclared;         // its name with the dashes ("--hard"), without a value
};

// Takes the door's options out of argv (from argv[2] on) when the door declares any, and
// keeps them for DoorOption and DoorOptionValue; a door that declares none gets argv as it is.
DoorCommandLine TakeDoorOptions(int argc, char** argv, const DeclaredOption* declared);

// Tests: forgets the options taken.
void ForgetDoorOptionsForTest();

}  // namespace quenlow
