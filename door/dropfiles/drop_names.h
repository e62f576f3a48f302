// The names every drop file is looked up, opened and reported by.
#pragma once

#include "door/dropfiles/drop_text.h"

namespace quenlow::detail {
extern const DropFileNames kDoorSysFile;
extern const DropFileNames kDorinfoFile;
extern const DropFileNames kCallinfoFile;
extern const DropFileNames kSfdoorsFile;
extern const DropFileNames kPcboardSysFile;
extern const DropFileNames kUsersFile;
extern const DropFileNames kChainTxtFile;
extern const DropFileNames kTribbsFile;
extern const DropFileNames kDoor32File;
}  // namespace quenlow::detail
using namespace quenlow::detail;
