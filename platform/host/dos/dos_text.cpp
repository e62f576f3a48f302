// DOS text files: a line ends at CR, an LF right after it belongs to the line end, a lone LF is
// an ordinary character, 1Ah ends the file. A file whose first line end is a bare LF was written
// on Linux and is read by the Linux rule instead (a bare LF ends a line too); DOOR_TEXT=dos or
// DOOR_TEXT=unix forces one rule for every file. Reads are buffered and go only as far as the
// reader asks, so a reader that needs 24 lines of a huge file reads little.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/host/dos/dos_files.h"
#include "platform/host/dos/dos_path.h"

namespace quenlow::dos {

bool ParseTextRule(const char* value, LineEnds& rule) {
  rule = LineEnds::kUndecided;
  if (!value || !*value) return true;
  if (strcasecmp(value, "unix") == 0) {
    rule = LineEnds::kUnix;
    return true;
  }
  if (strcasecmp(value, "dos") == 0) {
    rule = LineEnds::kDos;
    return true;
  }
  return false;
}

namespace {

constexpr unsigned char kCR = 0x0D, kLF = 0x0A, kEOF = 0x1A;
constexpr int kBareLfMax = 8;
char bareLfNames[kBareLfMax][80];
bool bareLfAsLinux[kBareLfMax];
int bareLfCount = 0;

LineEnds ForcedLineEnds() {
  LineEnds rule = LineEnds::kUndecided;
  ParseTextRule(std::getenv("DOOR_TEXT"), rule);
  return rule;
}

// A CR ends a line by either rule; the first one met settles a file still undecided on DOS.
void MetCr(TextFile& f) {
  if (f.lineEnds == LineEnds::kUndecided) f.lineEnds = LineEnds::kDos;
}

// An LF not right after a CR. True when it ends the line.
bool MetBareLf(TextFile& f) {
  f.sawBareLf = true;
  if (f.lineEnds == LineEnds::kUndecided) f.lineEnds = LineEnds::kUnix;
  return f.lineEnds == LineEnds::kUnix;
}

// The next byte without taking it; -1 at the end (a 1Ah, the physical end or a read error).
int Peek(TextFile& f) {
  if (f.atEnd) return -1;
  if (f.pos == f.fill) {
    ssize_t n;
    do {
      n = read(f.fd, f.buf, sizeof f.buf);
    } while (n < 0 && errno == EINTR);
    if (n < 0) SetIoError(kDiskReadError);
    if (n <= 0) {
      f.atEnd = true;
      return -1;
    }
    f.pos = 0;
    f.fill = static_cast<std::uint16_t>(n);
  }
  unsigned char c = f.buf[f.pos];
  if (c == kEOF) {
    f.atEnd = true;  // nothing after a 1Ah is ever read
    return -1;
  }
  return c;
}

void Take(TextFile& f) {
  ++f.pos;
}

bool Usable(TextFile& f) {
  return f.open && PendingIoError() == 0;
}

// Passes over the rest of the line and its end; stores up to 255 bytes of it into out, if given.
void ReadRestOfLine(TextFile& f, Str255* out) {
  for (;;) {
    int c = Peek(f);
    if (c < 0) return;
    Take(f);
    if (c == kCR) {
      MetCr(f);
      ++f.linesEnded;
      if (Peek(f) == kLF) Take(f);
      return;
    }
    if (c == kLF && MetBareLf(f)) {
      ++f.linesEnded;
      return;
    }
    if (out) out->push_back(static_cast<char>(c));
  }
}

void NoteBareLf(const TextFile& f) {
  for (int i = 0; i < bareLfCount; ++i)
    if (std::strcmp(bareLfNames[i], f.name) == 0) return;
  if (bareLfCount < kBareLfMax) {
    std::memcpy(bareLfNames[bareLfCount], f.name, sizeof f.name);
    bareLfAsLinux[bareLfCount] = f.lineEnds == LineEnds::kUnix;
    ++bareLfCount;
  }
}

void CopyName(TextFile& f, const Str255& name) {
  std::size_t n = name.size() < sizeof f.name - 1 ? name.size() : sizeof f.name - 1;
  std::memcpy(f.name, name.data, n);
  f.name[n] = '\0';
}

}  // namespace

void TextOpen(TextFile& f, const Str255& dosName) {
  if (f.open) TextClose(f);
  f = TextFile{};
  CopyName(f, dosName);
  if (PendingIoError()) return;
  int fd = OpenDosFile(dosName, O_RDONLY);
  if (fd < 0) return;  // OpenDosFile set the code
  f.fd = fd;
  f.open = true;
  f.lineEnds = ForcedLineEnds();
}

void TextOpenCommandLineName(TextFile& f, const Str255& name) {
  std::string linuxPath = name.str();
  if (!linuxPath.empty() && linuxPath[0] != '/') {
    char cwd[kHostPathMax];
    if (getcwd(cwd, sizeof cwd)) linuxPath = std::string(cwd) + "/" + linuxPath;
  }
  struct stat st;
  if (name.empty() || stat(name.str().c_str(), &st) != 0) {
    TextOpen(f, name);
    if (!f.open) SetFirstTry(linuxPath);
    return;
  }
  if (f.open) TextClose(f);
  f = TextFile{};
  CopyName(f, name);
  if (PendingIoError()) return;
  int fd = OpenHostFile(name.str().c_str(), O_RDONLY);
  if (fd < 0) {
    SetFailedPath(linuxPath);  // as the sysop would find it
    return;
  }
  f.fd = fd;
  f.open = true;
  f.lineEnds = ForcedLineEnds();
}

std::uint32_t TextLineNumber(const TextFile& f) {
  return f.linesEnded + 1;
}

Str255 TextReadLine(TextFile& f) {
  Str255 line;
  if (!f.open) {
    SetIoError(kFileNotOpen);
    return line;
  }
  if (!Usable(f)) return line;
  ReadRestOfLine(f, &line);
  return line;
}

void TextSkipLine(TextFile& f) {
  if (!f.open) {
    SetIoError(kFileNotOpen);
    return;
  }
  if (!Usable(f)) return;
  ReadRestOfLine(f, nullptr);
}

std::int32_t TextReadNumber(TextFile& f) {
  if (!f.open) {
    SetIoError(kFileNotOpen);
    return 0;
  }
  if (!Usable(f)) return 0;
  // Blanks, tabs, line ends and other control bytes before the number are passed over.
  int c, prev = -1;
  while ((c = Peek(f)) >= 0 && c <= 0x20) {
    if (c == kCR) {
      MetCr(f);
      ++f.linesEnded;
    }
    if (c == kLF && prev != kCR && MetBareLf(f)) ++f.linesEnded;
    prev = c;
    Take(f);
  }
  if (c < 0) return 0;  // the end of the file before any number: 0, and no error
  char run[32];
  std::size_t n = 0;
  while (n < sizeof run && (c = Peek(f)) > 0x20) {
    run[n++] = static_cast<char>(c);
    Take(f);
  }
  std::int32_t value = 0;
  if (!ParseWholeNumber(std::string_view(run, n), value)) {
    SetIoError(kInvalidNumber);
    return 0;
  }
  ReadRestOfLine(f, nullptr);
  return value;
}

bool TextEof(TextFile& f) {
  // A file that cannot be read further counts as ended, so no loop waits on it for ever.
  if (!Usable(f)) return true;
  return Peek(f) < 0;
}

void TextClose(TextFile& f) {
  if (!f.open) {
    SetIoError(kFileNotOpen);
    return;
  }
  if (f.sawBareLf) NoteBareLf(f);
  close(f.fd);
  f.fd = -1;
  f.open = false;
}

bool ParseWholeNumber(std::string_view text, std::int32_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size()) return false;
  std::uint64_t magnitude = 0;
  if (text[i] == '$') {
    ++i;
    if (i >= text.size()) return false;
    for (; i < text.size(); ++i) {
      char c = text[i];
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return false;
      magnitude = magnitude * 16 + static_cast<std::uint64_t>(d);
      if (magnitude > 0xFFFFFFFFull) return false;  // needs more than 32 bits
    }
    // Hexadecimal is a 32-bit pattern: $FFFFFFFF is -1.
    std::uint32_t pattern = static_cast<std::uint32_t>(magnitude);
    if (negative) pattern = 0u - pattern;
    value = static_cast<std::int32_t>(pattern);
    return true;
  }
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (magnitude > 2147483648ull) return false;
  }
  if (!negative && magnitude > 2147483647ull) return false;
  value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                   : static_cast<std::int32_t>(magnitude);
  return true;
}

int BareLfFileCount() {
  return bareLfCount;
}
const char* BareLfFileName(int i) {
  return (i >= 0 && i < bareLfCount) ? bareLfNames[i] : "";
}
bool BareLfFileReadAsLinux(int i) {
  return i >= 0 && i < bareLfCount && bareLfAsLinux[i];
}
void ResetBareLfFiles() {
  bareLfCount = 0;
}

}  // namespace quenlow::dos
