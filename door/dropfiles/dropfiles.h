// The eight drop-file readers. Each fills its fields of `door` from the drop file in dropPath
// and returns, or reports the problem on the local console and ends the program (exit code 0).
// Fields a format does not carry keep the values they had.
#pragma once

namespace quenlow::detail {
void ReadDoorSys();   // DOOR.SYS (GAP and others)
void ReadDorinfo();   // DORINFO1.DEF (RBBS)
void ReadCallinfo();  // CALLINFO.BBS (Wildcat)
void ReadSfdoors();   // SFDOORS.DAT (Spitfire)
void ReadPcboard();   // PCBOARD.SYS with the user file USERS (PCBoard)
void ReadChainTxt();  // CHAIN.TXT (WWIV)
void ReadTribbs();    // TRIBBS.SYS (TriBBS)
void ReadDoor32();    // DOOR32.SYS (today's BBSes; also attaches the caller's line it names)
}  // namespace quenlow::detail
using namespace quenlow::detail;
