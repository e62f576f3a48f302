// Whether the caller must see the notice about a link without error correction, and which one.
#pragma once

enum class NoticeChoice {
  kNone,    // error-correcting link, local logon or local call: nothing is shown
  kColour,  // NOEC.CLR, for a caller with ANSI graphics
  kPlain,   // NOEC.BBS, for a caller without
};

// Reads line 21 of SFDOORS.DAT in the directory SFPATH names (whatever the BBS type) and decides,
// in this order: "TRUE" there (any letter case) means error-correcting; then comPort 0, then
// baudRate 0 mean a local call. A file that cannot be opened means no notice. A read error after
// the file was opened is a run-time error.
NoticeChoice DecideNotice();

// The name of the SFDOORS.DAT that DecideNotice opens: SFPATH upper-cased, a backslash added
// when it does not end in one, then SFDOORS.DAT.
struct Str255;
Str255 SfdoorsPathFromEnvironment();
