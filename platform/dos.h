// The DOS services the door reaches through the run-time library, provided on Linux.
//
// Files are named by DOS paths (see dos_path.h); text files follow the DOS text rules, or the
// Linux ones for a file whose first line end is a bare LF (see TextFile); every
// file operation that fails leaves a pending file-error code that the next IoResult() returns
// and clears. While a code is pending, further reads do nothing (Text gives an empty text,
// Number gives 0, a skip does not move).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "quenlow/str255.h"

namespace quenlow::dos {

// ---- Error codes, as the run-time library numbers them -------------------------------------
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
constexpr int kDiskReadError = 100;
constexpr int kFileNotOpen = 103;
constexpr int kInvalidNumber = 106;

// The pending file-error code; reading it clears it.
int IoResult();
// Peeks without clearing (tests, diagnostics).
int PendingIoError();
// Sets the pending code unless one is already pending.
void SetIoError(int code);
// For reads the door does not test itself: a pending file error becomes a run-time error.
void CheckIo();

// Why the last open of a file failed, for reports that must tell the sysop what to fix: the
// Linux path the name was mapped to and the system's words. kNone after a successful open.
enum class OpenTrouble : std::uint8_t {
  kNone,
  kNoDrive,     // the name's drive has no Linux directory (reason says which to set)
  kMissing,     // nothing there (or no such folder)
  kUnreadable,  // there, but the door's user may not read it (reason: the system's words)
  kReadOnly,    // there and readable, but opened for writing too (DOS: read-only; reason: the
                // system's words, "Permission denied" also for root on a file without write bits)
  kNotAFile,    // a directory, a device, a pipe (reason: "a directory", "not a regular file (a
                // FIFO)")
};
struct OpenFailure {
  OpenTrouble trouble = OpenTrouble::kNone;
  Str255 hostPath;  // the Linux path tried (empty when the name maps to none)
  Str255 reason;    // "Permission denied", "drive D: is not mapped: set DOOR_DRIVE_D", ...
  Str255 firstTry;  // TextOpenCommandLineName: the Linux path tried before the DOS name
};
const OpenFailure& LastOpenFailure();

// ---- Environment and command line ----------------------------------------------------------
Str255 GetEnv(std::string_view name);  // empty when not set
int ParamCount();
Str255 ParamStr(int n);  // 1 to ParamCount(); 0 is the program's name
// The command line the program was started with, split on blanks (the program's own name first).
void SetCommandLine(int argc, const char* const* argv);
void SetCommandLine(std::string_view programName, std::string_view tail);

// ---- Standard output and input: the local console -------------------------------------------
void StdWrite(std::string_view bytes);
void StdWrite(const Str255& s);
inline void StdWrite(const char* s) {
  StdWrite(std::string_view(s));
}
void StdWriteLn(std::string_view bytes = {});  // bytes, then CR LF
// One typed line, with the console's line editing. False when the input has ended for good.
bool StdReadLine(Str255& line);
// Tests: everything StdWrite writes is also appended to *sink; nullptr stops capturing.
void CaptureStdOutput(std::string* sink);
// Tests: StdReadLine takes its lines from this text instead of the keyboard (lines end at CR);
// once it is used up, StdReadLine reports the end of input. nullptr goes back to the keyboard.
void SetStdInputForTest(const char* text);

// ---- Time of day ----------------------------------------------------------------------------
struct TimeOfDay {
  std::uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
};
TimeOfDay GetTime();

// ---- Text files for reading -----------------------------------------------------------------
// Which bytes end a line. DOS: CR (with an LF right after it); a lone LF is an ordinary
// character. Linux: a bare LF ends a line too. Unless DOOR_TEXT=dos or DOOR_TEXT=unix forces
// one rule, each file's first line end decides: a bare LF makes it a Linux text file, a CR keeps
// the DOS rules, so a file written with CR LF reads exactly as on DOS.
enum class LineEnds : std::uint8_t { kUndecided, kDos, kUnix };
// DOOR_TEXT: "dos" or "unix" (any case) force that rule for every text file; unset or empty
// leaves it to each file (kUndecided). False for any other value (the lines' start-up check
// refuses it).
bool ParseTextRule(const char* value, LineEnds& rule);

// Fixed storage: no allocation per file; a reader that needs 24 lines reads only those.
struct TextFile {
  int fd = -1;
  bool open = false;
  bool atEnd = false;                        // a 1Ah or the physical end has been reached
  LineEnds lineEnds = LineEnds::kUndecided;  // until the first line end, unless forced
  bool sawBareLf = false;                    // an LF not after a CR was met (Linux text)
  std::uint16_t pos = 0, fill = 0;
  // 1 KB: drop files and configurations are read from the start-up's deepest frames, and each
  // KB there is a KB of stack an idle door keeps; a longer file takes more reads.
  unsigned char buf[1024];
  char name[80] = {};            // the DOS name it was opened by, for reports
  std::uint32_t linesEnded = 0;  // line ends passed so far
};
// Opens read-only; on failure the pending code says why and the file stays closed.
void TextOpen(TextFile& f, const Str255& dosName);
// A file named on the door's command line: a Linux path (absolute, or relative to the working
// directory) when something is there, else a DOS name as TextOpen takes it.
void TextOpenCommandLineName(TextFile& f, const Str255& name);
// The line the next read starts on, from 1; after a failed read, the line it failed on.
std::uint32_t TextLineNumber(const TextFile& f);
// Text rule: the line up to its end, at most 255 bytes; the rest of the line is dropped.
Str255 TextReadLine(TextFile& f);
// Number rule: blanks and line ends skipped, a run of at most 32 bytes above 20h read as a
// signed 32-bit number (decimal, or $ and hexadecimal), then the rest of the line skipped.
// A bad number is error kInvalidNumber and gives 0; the end of the file gives 0, no error.
std::int32_t TextReadNumber(TextFile& f);
// Skipped rule: passes over one line.
void TextSkipLine(TextFile& f);
// True at a 1Ah or at the physical end.
bool TextEof(TextFile& f);
void TextClose(TextFile& f);

// The Number rule on a text already in memory (the same grammar: optional sign, decimal digits
// or $ and hexadecimal digits, nothing else). False when the text is not such a number.
bool ParseWholeNumber(std::string_view text, std::int32_t& value);

// Text files read since start-up that held bare LF line ends, by DOS name (at most 8 kept), and
// whether those LFs ended lines (the Linux rule) or were read as ordinary characters.
int BareLfFileCount();
const char* BareLfFileName(int i);
bool BareLfFileReadAsLinux(int i);

// ---- Files of fixed-size records ------------------------------------------------------------
struct RecordFile {
  int fd = -1;
  bool open = false;
  std::uint16_t recordSize = 0;
  std::int64_t position = 0;  // record number of the next read, from 0
};
// Opens for reading and writing (nothing is written by the door).
void RecordOpen(RecordFile& f, const Str255& dosName, std::uint16_t recordSize);
// Reads one whole record; a short read is error kDiskReadError. True when a record was read.
bool RecordRead(RecordFile& f, void* record);
// Positions at record number n, counted from 0; a negative n is an error.
void RecordSeek(RecordFile& f, std::int32_t n);
void RecordClose(RecordFile& f);

// ---- Files shared by every node ------------------------------------------------------------
// A file that every node has open at once (deny-none sharing) and reads or writes under region
// locks, as SHARE gave them (INT 21h function 5Ch); here fcntl record locks on the open file,
// honoured by every node's door. The name is a Linux path when it starts with '/'; otherwise a
// DOS name (a path without a drive starts at the working directory; `/` separates too). A call
// that fails returns false and leaves the system's reason (e.g. "No space left on device") in
// f.reason; these calls leave no pending file-error code. Only a regular file is opened, and
// never through a symbolic link in its last component ("it is a symbolic link", "it is not a
// regular file (a character device)"); one without any write bit is not appended to, even by
// root ("it is read-only").
struct SharedFile {
  int fd = -1;
  bool open = false;
  bool missing = false;  // the last open failed because the file (not its folder) is missing
  Str255 reason;
};
enum class ShareMode : std::uint8_t {
  kRead,    // read-only
  kAppend,  // read and write, every write at the end; created (mode 0644 less the umask) if
            // missing
};
bool ShareOpen(SharedFile& f, const Str255& name, ShareMode mode);
// Locks the whole file, to its end however it grows: shared (readers) or exclusive (a writer).
// Waits while another node's lock conflicts, at most about kShareLockWaitMs; then fails. This
// wait serves nothing else: the door waits with ShareTryLock between its own guarded pauses.
constexpr int kShareLockWaitMs = 10000;
bool ShareLock(SharedFile& f, bool exclusive);
// One try at the lock, without waiting: taken, busy (another node's lock conflicts; f.reason
// is kShareLockBusy) or failed (f.reason says why).
enum class ShareTry : std::uint8_t { kLocked, kBusy, kFailed };
ShareTry ShareTryLock(SharedFile& f, bool exclusive);
inline constexpr const char* kShareLockBusy = "another node keeps it locked";
// The longest a lock is waited for, in milliseconds: kShareLockWaitMs, or the tests' value.
int ShareLockWaitMs();
void ShareUnlock(SharedFile& f);
// The file's size in bytes.
bool ShareSize(SharedFile& f, std::int64_t& size);
// Reads up to n bytes from offset pos: the count read (0 at the end), -1 on failure.
int ShareReadAt(SharedFile& f, std::int64_t pos, void* buf, int n);
// Writes one record at the end, whole or not at all: a failure part way cuts the file back to
// its size before the record. Made under the exclusive lock, so no reader sees part of it.
bool ShareAppend(SharedFile& f, const void* bytes, int n);
void ShareClose(SharedFile& f);
// Tests: the longest wait for a conflicting lock, in milliseconds (0: kShareLockWaitMs).
void SetShareLockWaitForTest(int ms);
// Tests: the bytes ShareReadAt has read since the program started.
std::int64_t ShareBytesReadForTest();

// ---- Current drive and directory ------------------------------------------------------------
int GetCurrentDrive();                  // 0 = A
void SetCurrentDrive(int drive);        // selects the drive; unknown drives are ignored
Str255 GetCurrentDir();                 // the full DOS path, e.g. C:\BBS\DOORS
void ChangeDir(const Str255& dosPath);  // failure: pending code

// ---- Running a program ----------------------------------------------------------------------
// Runs a program with a command line; the outcome is not reported. The host hands the terminal
// over in its normal mode for the run (see RegisterExecHooks).
void Exec(const Str255& program, const Str255& commandLine);
// The same for a program named by its Linux path (the sysop's SHELL).
void ExecHost(const Str255& hostPath, const Str255& commandLine);
// Filled in by: quenlow::RunDoor (runtime/run_door.cpp) with the terminal's suspend and resume.
void RegisterExecHooks(void (*before)(), void (*after)());

// ---- Program end ----------------------------------------------------------------------------
using ExitProc = void (*)();
ExitProc GetExitProc();
void SetExitProc(ExitProc hook);

// Ends the program with an exit code: runs the exit-hook chain once, then the platform's final
// work. Never returns.
[[noreturn]] void Halt(int code);
// A run-time error: reported on the local console with its number after the exit hooks ran.
[[noreturn]] void RunError(int code);

// Work the platform does after the exit hooks, in the order registered (restore the terminal,
// flush the caller's line). At most 8: one more is a start-up fault that says so and aborts.
// Filled in by: the call log (platform/host/log/call_log.cpp), the terminal
// (platform/host/console/terminal.cpp), the lines (platform/host/line/line_open.cpp), the node
// messages (platform/host/nodes/node_link.cpp) and the door's records
// (door/database/database_open.cpp).
void AddFinalWork(void (*work)());

// What RunDosProgram runs: a function, or any callable (a lambda that captures, say), called
// where it stands: nothing is copied or allocated, so it must outlive the run (a temporary in
// the call does).
struct ProgramBody;
template <class F>
concept ProgramCallable =
    std::is_class_v<std::remove_cvref_t<F>> && !std::is_same_v<std::remove_cvref_t<F>, ProgramBody>;
struct ProgramBody {
  void (*function)() = nullptr;
  void (*call)(void* callable) = nullptr;  // calls *callable, when function is not set
  void* callable = nullptr;

  ProgramBody(void (*f)()) : function(f) {}
  template <ProgramCallable F>
  ProgramBody(F&& f)
      : call([](void* c) { (*static_cast<std::remove_reference_t<F>*>(c))(); }),
        callable(const_cast<void*>(static_cast<const void*>(std::addressof(f)))) {}
};

// Runs a program body as the platform would: the body, then the program end (the exit-hook
// chain, the run-time error report, the final work). Returns the exit code instead of ending
// the process, so tests can observe halts. `RunDosProgram` is used by the programs' main().
int RunDosProgram(ProgramBody body);

// The run-time error of the last program end, 0 if none (tests).
int LastRunError();

// Back to the state at load: no hooks, no pending error, no final work (tests).
void ResetDosForTest();

}  // namespace quenlow::dos
namespace dos = quenlow::dos;
