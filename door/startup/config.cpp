#include "door/startup/config.h"

#include <charconv>
#include <cstdint>
#include <string_view>

#include "door/core/door_info.h"
#include "door/core/startup_message.h"
#include "door/core/upper_string.h"
#include "door/dropfiles/dropfiles.h"
#include "platform/dos.h"

namespace quenlow::detail {
namespace {

struct BbsType {
  const char* name;
  void (*reader)();
};

// Compared in this order; the first match wins.
constexpr BbsType kBbsTypes[] = {
    {"GAP", ReadDoorSys}, {"PCB", ReadPcboard},   {"SF", ReadSfdoors},    {"RBBS", ReadDorinfo},
    {"WC", ReadCallinfo}, {"TRIBBS", ReadTribbs}, {"WWIV", ReadChainTxt}, {"DOOR32", ReadDoor32},
};

// The configuration file did not open: the report names the Linux path tried (and how a DOS
// name was mapped), or the drive that has no mapping, or why a file that is there cannot be read.
[[noreturn]] void ReportConfigNotOpened(const Str255& name) {
  const dos::OpenFailure& why = dos::LastOpenFailure();
  std::string_view shown = name.view(), path = why.hostPath.view(), reason = why.reason.view();
  constexpr std::string_view kOpening = "ERROR: Unable to open file '";
  if (path.empty()) StartupFailure({kOpening, shown, "'! (", reason, ")"});
  if (why.trouble == dos::OpenTrouble::kNotAFile) {
    StartupFailure({kOpening, shown, "'! (", path, " is ", reason, ")"});
  }
  if (why.trouble != dos::OpenTrouble::kMissing) {
    StartupFailure({kOpening, shown, "'! (cannot read ", path, ": ", reason, ")"});
  }
  std::string_view first = why.firstTry.view();
  if (!first.empty() && first != path) {
    StartupFailure({kOpening, shown, "'! (no file ", first, "; as a DOS name ", shown, " -> ", path,
                    ": ", reason, ")"});
  }
  if (shown == path) StartupFailure({kOpening, shown, "'! (", path, ": ", reason, ")"});
  StartupFailure({kOpening, shown, "'! (", shown, " -> ", path, ": ", reason, ")"});
}

// The five positional lines. Errors are not tested between the reads: once one has failed,
// the later ones do nothing, and the pending code says so afterwards; the report names the line.
void ReadConfigLines(const Str255& fileName, Str255& bbsType) {
  dos::TextFile f;
  dos::TextOpenCommandLineName(f, fileName);
  if (dos::IoResult() != 0) ReportConfigNotOpened(fileName);
  bbsType = dos::TextReadLine(f);
  door.dropPath = dos::TextReadLine(f);
  door.configField3 = dos::TextReadLine(f);
  door.configField4 = dos::TextReadLine(f);
  door.lockedBaud = dos::TextReadNumber(f);  // also passes over the rest of its line
  int readError = dos::IoResult();
  std::uint32_t line = dos::TextLineNumber(f);
  // Closed before a report too, so that nothing is left open whatever ends the program.
  dos::TextClose(f);
  if (readError != 0) {
    dos::IoResult();
    char number[16];
    auto [end, ec] = std::to_chars(number, number + sizeof number, line);
    (void)ec;  // a 32-bit count always fits
    std::string_view lineText(number, static_cast<std::size_t>(end - number));
    StartupFailure({"Error in configuration file '", fileName.view(), "'! line ", lineText,
                    readError == dos::kInvalidNumber ? ": the locked rate must be a number"
                                                     : ": the file could not be read"});
  }
  dos::CheckIo();  // a failed close is a run-time error
}

// Asks until a name is typed. The door cannot go on without one, so an end of input (no
// keyboard, a closed pipe) ends the program instead of asking for ever.
void LocalLogon() {
  StartupNotice({"Local Logon"});
  do {
    StartupNotice({"Please enter your name: "}, false);
    bool more = dos::StdReadLine(door.userName);
    if (!more && door.userName.empty()) {
      dos::StdWriteLn();
      StartupFailure({"ERROR: No name entered for local logon!"});
    }
  } while (door.userName.empty());
}

const char* configuredType = "local logon";

bool IsLocalLogonSwitch() {
  return dos::ParamCount() >= 2 && UpperString(dos::ParamStr(2)) == "/L";
}

}  // namespace

void ReadConfig() {
  if (dos::ParamCount() < 1) {
    StartupFailure({"ERROR: Config file name not specified on command line!"});
  }
  Str255 fileName = dos::ParamStr(1);
  Str255 bbsType;
  ReadConfigLines(fileName, bbsType);

  configuredType = "local logon";
  if (IsLocalLogonSwitch()) {
    LocalLogon();
    return;
  }

  if (door.dropPath.empty() || door.dropPath.last() != '\\') door.dropPath.push_back('\\');

  Str255 type = UpperString(bbsType);
  const BbsType* found = nullptr;
  for (const BbsType& t : kBbsTypes) {
    if (type == t.name) {
      found = &t;
      break;
    }
  }
  if (!found) {
    StartupFailure({"Error in configuration--invalid BBS type '", type.view(), "'!"});
  }
  configuredType = found->name;
  found->reader();

  if (door.lockedBaud != 0) {
    char text[16];
    auto [end, ec] = std::to_chars(text, text + sizeof text, door.lockedBaud);
    (void)ec;  // an int32 always fits
    StartupNotice({"Serial port locked at: ", std::string_view(text, end - text)});
  }
}

const char* ConfiguredBbsType() {
  return configuredType;
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
