// What the drop-file readers share: the names of a drop file and its three reports, the frame
// every text reader follows (look the file up, open it, read, close and check), and the reading
// rules that the text file service does not give directly (Port digit, Flag, TrimSpaces).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos.h"
#include "quenlow/str255.h"

namespace quenlow::detail {
// How one drop file is named when it is looked up, opened and reported.
struct DropFileNames {
  const char* existName;  // the name FileExists is asked about, appended to dropPath
  const char* openName;   // the name opened, appended to dropPath (DOS names ignore case)
  const char* shownName;  // the name in the reports, e.g. "DOOR.SYS"
  // Report C: its opening text and whether it closes with "!". DOOR.SYS and DORINFO1.DEF have
  // their own wording, which sysops' scripts may match, so it is kept exactly.
  const char* readErrorText = "ERROR reading from file: ";
  bool readErrorBang = true;
};

// The three reports, each on the local console, each ending the program with exit code 0.
// The path in them is dropPath upper-cased. A and B read why the last open failed
// (dos::LastOpenFailure): a file that is there but cannot be read gets "ERROR: cannot read
// PATH\NAME (/linux/path): Permission denied!", one that can be read but not written "ERROR:
// cannot open PATH\NAME (/linux/path) for reading and writing: Permission denied!", a folder,
// FIFO or device "ERROR: cannot read PATH\NAME (/linux/path): it is not a regular file (a
// FIFO)!" (or "it is a directory!"), a drive without a mapping is named; only a file that is not
// there is "not found".
[[noreturn]] void ReportNotFound(const char* shownName);        // A: missing or not read/write
[[noreturn]] void ReportOpenFailed(const char* shownName);      // B: the open failed
[[noreturn]] void ReportReadError(const DropFileNames& names);  // C: a read or the close failed

// dropPath followed by a file name (cut at 255 bytes like any text).
Str255 DropFileName(const char* name);

// Steps 1 and 2 of every text reader: the existence test (report A) and the open (report B).
void OpenDropText(dos::TextFile& f, const DropFileNames& names);
// Step 4: close, then report C if a read anywhere went wrong or the close failed.
void CloseDropText(dos::TextFile& f, const DropFileNames& names);

// Skipped rule, n lines.
void SkipLines(dos::TextFile& f, int n);
// Flag rule: the line equals the literal byte for byte, case and blanks included.
bool ReadFlag(dos::TextFile& f, std::string_view literal);
// Port digit rule: the fourth character of the line as a decimal digit, anything else 0. A line
// shorter than four characters has no fourth character; it gives 0 (no port: a local run),
// which is what a blank or a letter in that place gives too.
std::int16_t ReadPortDigit(dos::TextFile& f);

// A number stored in a 16-bit field keeps the low 16 bits of the value read.
inline std::int16_t Low16(std::int32_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

// Removes leading, then trailing blanks (20h only) in place.
void TrimSpaces(Str255& s);

// The whole-number conversion of a text that must be nothing but the number (optional sign and
// decimal digits, or $ and hexadecimal digits); anything else, the empty text included, gives 0.
// Never a read error.
std::int32_t WholeNumberOrZero(std::string_view text);
}  // namespace quenlow::detail
using namespace quenlow::detail;
