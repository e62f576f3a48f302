// A door author's own functions and data that happen to carry the names of the kit's internals
// (the door layer's ReadConfig, ComOpen, ComInterrupt, door32Line, DoorInit, UpperString and
// kDoorSysFile, DOS's dos::Halt, the Linux binding's host::StartTerminal, the PC model's
// pc::RingBell, and ComCharReady, which the test kit takes from the door layer): the door links
// against the installed kit and each name still means the door's own.
#pragma once

int ReadConfig();
int ComOpen(short port);
int ComInterrupt();
int ComCharReady();
extern int door32Line;
int DoorInit();
int UpperString(int letter);
extern const char kDoorSysFile[];
namespace host {
int StartTerminal();
}  // namespace host
namespace pc {
int RingBell();
}  // namespace pc
namespace dos {
int Halt();
}  // namespace dos

// True when every name above answers as the door's own.
bool OwnNamesAnswer();
