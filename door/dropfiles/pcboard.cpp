// PCBOARD.SYS and USERS: a 128-byte call record and the caller's 400-byte user record. Both
// files are read and closed before any field is filled, so a report leaves `door` as it was.
#include <cstring>

#include "door/core/door_info.h"
#include "door/dropfiles/drop_names.h"
#include "door/dropfiles/drop_text.h"
#include "door/dropfiles/dropfiles.h"
#include "door/dropfiles/file_helpers.h"
#include "door/dropfiles/pcboard_records.h"

namespace quenlow::detail {
namespace {

Str255 TrimmedField(const unsigned char* bytes, std::size_t offset, std::size_t width) {
  Str255 s(std::string_view(reinterpret_cast<const char*>(bytes) + offset, width));
  TrimSpaces(s);
  return s;
}

// Reads the call record; report B or C for PCBOARD.SYS when that fails.
void ReadCallRecord(PcboardCallRecord& call) {
  dos::RecordFile f;
  dos::RecordOpen(f, DropFileName(kPcboardSysFile.openName), sizeof call.bytes);
  if (dos::IoResult() != 0) ReportOpenFailed(kPcboardSysFile.shownName);
  dos::RecordRead(f, call.bytes);  // a file shorter than 128 bytes leaves a pending error
  dos::RecordClose(f);
  if (dos::IoResult() != 0) ReportReadError(kPcboardSysFile);
}

// Reads record n (from 1) of USERS; report B or C for USERS when that fails. A record number
// below 1 names no record at all.
void ReadUserRecord(std::int16_t n, PcboardUserRecord& user) {
  dos::RecordFile f;
  dos::RecordOpen(f, DropFileName(kUsersFile.openName), sizeof user.bytes);
  if (dos::IoResult() != 0) ReportOpenFailed(kUsersFile.shownName);
  bool ok = false;
  if (n >= 1) {
    dos::RecordSeek(f, n - 1);
    ok = dos::RecordRead(f, user.bytes);
  }
  dos::RecordClose(f);
  if (dos::IoResult() != 0 || !ok) ReportReadError(kUsersFile);
}

}  // namespace

void ReadPcboard() {
  if (!FileExists(DropFileName(kPcboardSysFile.existName)))
    ReportNotFound(kPcboardSysFile.shownName);
  if (!FileExists(DropFileName(kUsersFile.existName))) ReportNotFound(kUsersFile.shownName);
  PcboardCallRecord call;
  ReadCallRecord(call);
  PcboardUserRecord user;
  ReadUserRecord(CallRecordNumber(call), user);

  const unsigned char* p = call.bytes;
  const unsigned char* u = user.bytes;
  door.comPort = static_cast<std::int16_t>(p[kCallPort] - 48);  // a blank gives -16
  door.errorCorrected = p[kCallErrorCorrected] == '1' ? 1 : 0;
  door.nodeNumber = p[kCallNode];
  Str255 rate = TrimmedField(p, kCallRate, kCallRateWidth);
  door.baudRate = WholeNumberOrZero(rate.view());
  door.userName = TrimmedField(p, kCallName, kCallNameWidth);
  door.userAlias = door.userName;
  door.userCity = TrimmedField(u, kUserCity, kUserCityWidth);
  door.ansiGraphics = p[kCallGraphics] == 'Y' ? 1 : 0;
  door.securityLevel = u[kUserSecurity];
  door.minutesLeft = CallMinutesLeft(call);
  door.userPhone = TrimmedField(u, kUserPhone, kUserPhoneWidth);
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
