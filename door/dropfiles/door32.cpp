// DOOR32.SYS: lines 1 to 11. Line 1 says the kind of line (0 local, 1 serial, 2 telnet), line 2
// its descriptor; a remote caller is on COM1, which is the descriptor itself unless DOOR_COM1
// names another line. A line named in DOOR_COM1 always wins, comm type 0 included.
#include "door/dropfiles/door32.h"

#include <charconv>

#include "door/core/door_info.h"
#include "door/core/startup_message.h"
#include "door/core/upper_string.h"
#include "door/dropfiles/drop_names.h"
#include "door/dropfiles/drop_text.h"
#include "door/dropfiles/dropfiles.h"
#include "platform/inherited_line.h"

namespace quenlow::detail {
Door32Line door32Line;
bool door32OpensLine = true;

namespace {

constexpr int kCommLocal = 0, kCommSerial = 1, kCommTelnet = 2;
// The rate of a caller on DOOR_COM1 when DOOR32.SYS says comm type 0 with no rate of its own.
constexpr std::int32_t kRateOfANamedLine = 38400;

// Emulations 1 ANSI, 3 RIP and 4 Max Graphics are ANSI terminals (RIP and Max Graphics draw on
// top of ANSI); 0 is plain ASCII and 2 AVATAR has codes of its own.
bool TakesAnsi(std::int32_t emulation) {
  return emulation == 1 || emulation == 3 || emulation == 4;
}

// The caller's line, now that the file has been read in full and before the port is opened.
void OpenDoor32Line() {
  if (!Door32NamesDescriptor(door32Line) || platform::ComLineNamed(1)) return;
  Str255 error;
  bool telnet = door32Line.commType == kCommTelnet;
  if (!platform::AttachInheritedLine(1, door32Line.handle, telnet, error)) {
    Str255 path = UpperString(door.dropPath);
    StartupFailure(
        {"ERROR: The caller's line in ", path.view(), "DOOR32.SYS: ", error.view(), "!"});
  }
}

}  // namespace

bool Door32NamesDescriptor(const Door32Line& line) {
  return (line.commType == kCommSerial || line.commType == kCommTelnet) && line.handle >= 0;
}

void ReadDoor32() {
  dos::TextFile f;
  OpenDropText(f, kDoor32File);
  door32Line = Door32Line{};
  door32Line.read = true;
  door32Line.commType = dos::TextReadNumber(f);  // 1
  door32Line.handle = dos::TextReadNumber(f);    // 2
  if (door32Line.commType != kCommLocal) {
    door.comPort = 1;
    door32Line.rate = dos::TextReadNumber(f);  // 3
    door.baudRate = door32Line.rate;
  } else {
    // Comm type 0 (line 3 taken as text, kept for doorinfo's warning). Linux BBSes write it for
    // every native door, the caller on a socket or a pty all the same, so a line the sysop named
    // in DOOR_COM1 makes it a caller on COM1 at the file's rate (38400 where it says 0).
    // Otherwise it is a local call, whatever line 3 says.
    door32Line.rate = WholeNumberOrZero(dos::TextReadLine(f).view());
    if (platform::ComLineNamed(1)) {
      door.comPort = 1;
      door.baudRate = door32Line.rate > 0 ? door32Line.rate : kRateOfANamedLine;
    } else {
      door.comPort = 0;
      door.baudRate = 0;
    }
  }
  SkipLines(f, 2);                                                // 4, 5
  door.userName = dos::TextReadLine(f);                           // 6
  door.userAlias = dos::TextReadLine(f);                          // 7
  door.securityLevel = Low16(dos::TextReadNumber(f));             // 8
  door.minutesLeft = Low16(dos::TextReadNumber(f));               // 9
  door.ansiGraphics = TakesAnsi(dos::TextReadNumber(f)) ? 1 : 0;  // 10
  door.nodeNumber = Low16(dos::TextReadNumber(f));                // 11
  CloseDropText(f, kDoor32File);
  if (door32OpensLine) OpenDoor32Line();
}

void ResetDoor32ForTest() {
  door32Line = Door32Line{};
  door32OpensLine = true;
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
