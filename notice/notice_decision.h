// Whether the caller must see the notice about a link without error correction, and which one.
#pragma once

#include <cstddef>

#include "platform/dos.h"
#include "quenlow/str255.h"

namespace quenlow::detail {
enum class NoticeChoice {
  kNone,    // error-correcting link, local logon or local call: nothing is shown
  kColour,  // NOEC.CLR, for a caller with ANSI graphics
  kPlain,   // NOEC.BBS, for a caller without
};

// Why the decision came out as it did, in the order it is made.
enum class NoticeReason {
  kNoFile,           // SFDOORS.DAT could not be opened: nobody gets the notice
  kErrorCorrecting,  // line 21 is "TRUE"
  kLocalPort,        // comPort 0: a local logon or a local call
  kLocalRate,        // baudRate 0: a local call
  kNotCorrecting,    // anything else on line 21 (or no line 21): the caller gets the notice
};

// Everything the decision read, for the door's reports and the sysop's check tool.
struct NoticeDecision {
  Str255 sfpath;  // the value of SFPATH as set (empty when unset or empty)
  bool sfpathSet = false;
  Str255 fileName;               // the DOS name of SFDOORS.DAT that was opened
  int openError = 0;             // the file error of the open, 0 when it opened
  dos::OpenFailure openFailure;  // why it did not open: the Linux path tried, the system's words
  int lines = 0;                 // lines the file holds, counted up to 21
  Str255 line21;                 // upper-cased; empty when the file has no line 21
  NoticeReason reason = NoticeReason::kNoFile;
  NoticeChoice choice = NoticeChoice::kNone;
};

// Reads line 21 of SFDOORS.DAT in the directory SFPATH names (whatever the BBS type) and decides,
// in this order: "TRUE" there (any letter case) means error-correcting; then comPort 0, then
// baudRate 0 mean a local call. A file that cannot be opened means no notice. A read error after
// the file was opened is a run-time error.
NoticeDecision DecideNoticeInDetail();
NoticeChoice DecideNotice();

// The name of the SFDOORS.DAT that DecideNotice opens: SFPATH upper-cased, a backslash added
// when it does not end in one, then SFDOORS.DAT.
Str255 SfdoorsPathFromEnvironment();

// The notice file a choice shows ("NOEC.CLR", "NOEC.BBS"; "" for none).
const char* NoticeFileName(NoticeChoice choice);

// What a sysop must fix so that the decision can be made as meant: SFPATH unset with no file at
// the root, SFDOORS.DAT that cannot be opened, or one without a line 21. Written into out (cut
// to fit, always ended by a NUL); false, with out empty, when nothing is wrong.
bool NoticeSetupProblem(const NoticeDecision& d, char* out, std::size_t outSize);

// Why an open failed, in words that name the Linux path tried and the system's reason: "not
// found (/srv/bbs/SFDOORS.DAT: No such file or directory)", "cannot read /srv/bbs/NOEC.CLR:
// Permission denied", "not found (drive Q: is not mapped: set DOOR_DRIVE_Q)". why is what the
// open left in dos::LastOpenFailure(); error, its file error, words a failure it does not explain.
void NoticeOpenProblem(int error, const dos::OpenFailure& why, char* out, std::size_t outSize);

// The problem of a notice file that did not open from the directory dir (error and why as for
// NoticeOpenProblem): what the caller sees instead.
void NoticeFileProblem(const char* file, int error, const dos::OpenFailure& why, const Str255& dir,
                       char* out, std::size_t outSize);
}  // namespace quenlow::detail
using namespace quenlow::detail;
