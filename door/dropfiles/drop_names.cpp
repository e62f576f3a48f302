#include "door/dropfiles/drop_names.h"

namespace quenlow::detail {
// The lower-case names are the ones the BBS programs are asked for; DOS names ignore case, so
// they find the upper-case files the BBSes write. DOOR.SYS and DORINFO1.DEF word their read
// error report their own way, without the closing "!".
const DropFileNames kDoorSysFile{"door.sys", "door.sys", "DOOR.SYS",
                                 "ERROR: Could not read from file: ", false};
const DropFileNames kDorinfoFile{"dorinfo1.def", "dorinfo1.def", "DORINFO1.DEF",
                                 "ERROR reading from file: ", false};
const DropFileNames kCallinfoFile{"callinfo.bbs", "callinfo.bbs", "CALLINFO.BBS"};
const DropFileNames kSfdoorsFile{"sfdoors.dat", "sfdoors.dat", "SFDOORS.DAT"};
const DropFileNames kPcboardSysFile{"pcboard.sys", "pcboard.sys", "PCBOARD.SYS"};
const DropFileNames kUsersFile{"USERS", "users", "USERS"};
const DropFileNames kChainTxtFile{"CHAIN.TXT", "CHAIN.TXT", "CHAIN.TXT"};
const DropFileNames kTribbsFile{"tribbs.sys", "TRIBBS.SYS", "TRIBBS.SYS"};
const DropFileNames kDoor32File{"door32.sys", "door32.sys", "DOOR32.SYS"};
}  // namespace quenlow::detail
using namespace quenlow::detail;
