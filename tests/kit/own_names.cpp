// The door's own definitions behind own_names.h.
#include "own_names.h"

int ReadConfig() {
  return 1;
}
int ComOpen(short port) {
  return port + 1;
}
int ComInterrupt() {
  return 3;
}
int ComCharReady() {
  return 7;
}
int door32Line = 4;
int DoorInit() {
  return 8;
}
int UpperString(int letter) {
  return letter + 1;
}
const char kDoorSysFile[] = "mine";
namespace host {
int StartTerminal() {
  return 5;
}
}  // namespace host
namespace pc {
int RingBell() {
  return 6;
}
}  // namespace pc
namespace dos {
int Halt() {
  return 9;
}
}  // namespace dos

bool OwnNamesAnswer() {
  return ReadConfig() == 1 && ComOpen(1) == 2 && ComInterrupt() == 3 && ComCharReady() == 7 &&
         door32Line == 4 && host::StartTerminal() == 5 && pc::RingBell() == 6 && DoorInit() == 8 &&
         UpperString(1) == 2 && kDoorSysFile[0] == 'm' && dos::Halt() == 9;
}
