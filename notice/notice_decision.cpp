#include "notice/notice_decision.h"

#include <cstdio>

#include "door/core/door_info.h"
#include "door/core/upper_string.h"
#include "platform/dos.h"

namespace quenlow::detail {
namespace {

constexpr int kLine21 = 21;

// The text of a Str255 for a printf %.*s.
int Len(const Str255& s) {
  return static_cast<int>(s.size());
}

// A failure the open did not explain, by its file error alone.
const char* OpenErrorText(int code) {
  switch (code) {
    case dos::kFileNotFound:
      return "not found";
    case dos::kPathNotFound:
      return "not found (no such directory, or its drive is not mapped)";
    case dos::kAccessDenied:
      return "cannot be read (access denied)";
    default:
      return "cannot be opened";
  }
}

}  // namespace

void NoticeOpenProblem(int error, const dos::OpenFailure& why, char* out, std::size_t outSize) {
  const Str255& path = why.hostPath;
  const Str255& reason = why.reason;
  switch (why.trouble) {
    case dos::OpenTrouble::kMissing:
      if (path.empty()) {
        std::snprintf(out, outSize, "not found (%.*s)", Len(reason), reason.data);
      } else {
        std::snprintf(out, outSize, "not found (%.*s: %.*s)", Len(path), path.data, Len(reason),
                      reason.data);
      }
      return;
    case dos::OpenTrouble::kNoDrive:
      std::snprintf(out, outSize, "not found (%.*s)", Len(reason), reason.data);
      return;
    case dos::OpenTrouble::kUnreadable:
      std::snprintf(out, outSize, "cannot read %.*s: %.*s", Len(path), path.data, Len(reason),
                    reason.data);
      return;
    case dos::OpenTrouble::kNotAFile:
      std::snprintf(out, outSize, "cannot be read: %.*s is %.*s", Len(path), path.data, Len(reason),
                    reason.data);
      return;
    case dos::OpenTrouble::kReadOnly:
      std::snprintf(out, outSize, "cannot be opened (%.*s: %.*s)", Len(path), path.data,
                    Len(reason), reason.data);
      return;
    case dos::OpenTrouble::kNone:
      break;
  }
  std::snprintf(out, outSize, "%s", OpenErrorText(error));
}

Str255 SfdoorsPathFromEnvironment() {
  Str255 path = UpperString(dos::GetEnv("SFPATH"));
  if (path.empty() || path.last() != '\\') path.push_back('\\');
  path.append("SFDOORS.DAT");
  return path;
}

NoticeDecision DecideNoticeInDetail() {
  NoticeDecision d;
  d.sfpath = dos::GetEnv("SFPATH");
  d.sfpathSet = !d.sfpath.empty();
  d.fileName = SfdoorsPathFromEnvironment();
  dos::TextFile f;
  dos::TextOpen(f, d.fileName);
  d.openError = dos::IoResult();
  if (d.openError != 0) {
    d.openFailure = dos::LastOpenFailure();
    return d;
  }
  for (int line = 1; line < kLine21; ++line) {
    if (!dos::TextEof(f)) ++d.lines;
    dos::TextReadLine(f);
    dos::CheckIo();
  }
  if (!dos::TextEof(f)) ++d.lines;
  d.line21 = UpperString(dos::TextReadLine(f));
  dos::CheckIo();
  dos::TextClose(f);
  dos::CheckIo();

  if (d.line21 == "TRUE") {
    d.reason = NoticeReason::kErrorCorrecting;
  } else if (door.comPort == 0) {
    d.reason = NoticeReason::kLocalPort;
  } else if (door.baudRate == 0) {
    d.reason = NoticeReason::kLocalRate;
  } else {
    d.reason = NoticeReason::kNotCorrecting;
    d.choice = door.ansiGraphics == 1 ? NoticeChoice::kColour : NoticeChoice::kPlain;
  }
  return d;
}

NoticeChoice DecideNotice() {
  return DecideNoticeInDetail().choice;
}

const char* NoticeFileName(NoticeChoice choice) {
  switch (choice) {
    case NoticeChoice::kColour:
      return "NOEC.CLR";
    case NoticeChoice::kPlain:
      return "NOEC.BBS";
    default:
      return "";
  }
}

bool NoticeSetupProblem(const NoticeDecision& d, char* out, std::size_t outSize) {
  out[0] = '\0';
  char why[600];
  if (d.openError != 0) NoticeOpenProblem(d.openError, d.openFailure, why, sizeof why);
  if (d.openError != 0 && !d.sfpathSet) {
    std::snprintf(out, outSize,
                  "SFPATH is not set, and %.*s on the current drive: %s; no caller is shown the "
                  "notice. Set SFPATH to the directory of SFDOORS.DAT.",
                  Len(d.fileName), d.fileName.data, why);
    return true;
  }
  if (d.openError != 0) {
    std::snprintf(out, outSize,
                  "SFDOORS.DAT %.*s (SFPATH=%.*s): %s; no caller is shown the notice.",
                  Len(d.fileName), d.fileName.data, Len(d.sfpath), d.sfpath.data, why);
    return true;
  }
  if (d.lines < kLine21) {
    std::snprintf(out, outSize,
                  "SFDOORS.DAT %.*s has %d line%s and no line 21 (TRUE for an error-correcting "
                  "link): every remote caller is shown the notice.",
                  Len(d.fileName), d.fileName.data, d.lines, d.lines == 1 ? "" : "s");
    return true;
  }
  return false;
}

void NoticeFileProblem(const char* file, int error, const dos::OpenFailure& why, const Str255& dir,
                       char* out, std::size_t outSize) {
  char problem[600];
  NoticeOpenProblem(error, why, problem, sizeof problem);
  std::snprintf(out, outSize, "%s in %.*s: %s; the caller sees only the <ENTER> prompt.", file,
                Len(dir), dir.data, problem);
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
