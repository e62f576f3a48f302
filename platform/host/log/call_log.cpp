// The call log on Linux: one line per event, each a single write() on a descriptor opened with
// O_APPEND, so any number of doors can share one file without tearing each other's lines. The
// lines are formatted in fixed buffers: nothing is allocated once the door runs.
#include "platform/call_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/dos.h"
#include "platform/host/console/terminal.h"
#include "platform/host/line/cp437_glyphs.h"
#include "platform/host/line/inherited_line_checks.h"
#include "platform/host/line/line_setting.h"
#include "platform/host/log/call_log_hooks.h"
#include "platform/host/log/log_file_open.h"
#include "platform/host/process/signals.h"

namespace quenlow::calllog {
namespace {

constexpr int kLineMax = 1024;

bool started = false;
int logFd = -1;
char logPath[256];
// The program's name before each report on standard error ("wall: ...").
char reportName[64] = "quenlow";
int node = 1;
volatile sig_atomic_t endLogged = 0;
long utcOffset = 0;  // seconds east of UTC at start, for the signal handler's clock

// The first problem with the log: its errno, and whether it was the open.
int troubleErrno = 0;
bool troubleAtOpen = false;

// Why the log was not opened at all (a link of another user's, not a file): a start-up report.
char refusal[400];

// The fixed part of the signal handler's line ("node 3 pid 1234: end: signal "), in two
// buffers so the handler never sees one half rewritten.
char signalPart[2][64];
int signalPartLen[2];
volatile sig_atomic_t signalPartNow = 0;

// One line being put together; anything past the buffer is cut.
struct Line {
  char buf[kLineMax];
  int n = 0;
  // The sysop's standard error: a backslash as it is (DOS paths read as they are typed there).
  bool keepBackslash = false;
  void Raw(std::string_view s) {
    for (char c : s) {
      if (n >= kLineMax - 1) return;
      buf[n++] = c;
    }
  }
  // Code page 437 text as UTF-8; control bytes as \xNN, so that no text in the log can steer the
  // terminal of whoever reads it, and in the log the backslash itself as \x5C, so that a typed
  // "\x0A" never reads like an escaped LF.
  void Text(std::string_view s) {
    for (char ch : s) {
      auto c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c == 0x7F || (c == '\\' && !keepBackslash)) {
        char esc[5];
        std::snprintf(esc, sizeof esc, "\\x%02X", c);
        Raw(esc);
      } else {
        // A character that does not fit whole is left out.
        const host::Glyph& g = host::Cp437Glyph(c);
        if (g.size == 1) {
          Raw(std::string_view(g.bytes, 1));
        } else if (n + g.size < kLineMax - 1) {
          std::memcpy(buf + n, g.bytes, g.size);
          n += g.size;
        }
      }
    }
  }
  void Number(long v) {
    char text[24];
    std::snprintf(text, sizeof text, "%ld", v);
    Raw(text);
  }
  void End() { buf[n++] = '\n'; }
};

void NoteTrouble(int err, bool atOpen) {
  if (troubleErrno != 0) return;
  troubleErrno = err != 0 ? err : EIO;
  troubleAtOpen = atOpen;
}

// Date, time, node and process: what tells the lines of many nodes apart.
void Stamp(Line& line) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[64];
  std::snprintf(text, sizeof text,
                "%04d-%02d-%02d %02d:%02d:%02d node %d pid %ld: ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, node, static_cast<long>(getpid()));
  line.Raw(text);
}

void WriteLine(const Line& line) {
  if (logFd < 0) return;
  ssize_t w;
  do {
    w = write(logFd, line.buf, static_cast<std::size_t>(line.n));
  } while (w < 0 && errno == EINTR);
  if (w != line.n) NoteTrouble(w < 0 ? errno : ENOSPC, false);
}

void FormatSignalPart() {
  int next = 1 - signalPartNow;
  signalPartLen[next] =
      std::snprintf(signalPart[next], sizeof signalPart[next], "node %d pid %ld: end: signal ",
                    node, static_cast<long>(getpid()));
  signalPartNow = next;
}

// Standard error is the sysop's only when no console shows the door and it is not a caller's
// line. A socket on standard error is taken for a caller's too: before the drop file is read the
// door cannot know which socket the caller is on.
bool StderrIsTheSysops() {
  if (!started || host::TerminalActive()) return false;
  struct stat st {};
  if (fstat(STDERR_FILENO, &st) != 0 || S_ISSOCK(st.st_mode)) return false;
  return !host::IsCallerLine(STDERR_FILENO);
}

void WriteStderr(const Line& line) {
  std::size_t done = 0;
  while (done < static_cast<std::size_t>(line.n)) {
    ssize_t w = write(STDERR_FILENO, line.buf + done, static_cast<std::size_t>(line.n) - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    done += static_cast<std::size_t>(w);
  }
}

// The platform's final work: a log problem, once, where the sysop sees the door's last picture.
void ReportTroubleAtEnd() {
  if (troubleErrno == 0) return;
  char text[400];
  std::snprintf(text, sizeof text, "Call log %s: %s; %s", logPath, std::strerror(troubleErrno),
                troubleAtOpen ? "nothing was logged." : "the log is incomplete.");
  troubleErrno = 0;
  dos::StdWrite(std::string_view("\xFE ", 2));
  dos::StdWriteLn(text);
  if (StderrIsTheSysops()) {
    Line line;
    line.keepBackslash = true;
    line.Raw(reportName);
    line.Raw(": ");
    line.Text(text);
    line.End();
    WriteStderr(line);
  }
}

// Civil date from days since 1970-01-01 (proleptic Gregorian): pure arithmetic, signal-safe.
void CivilFromDays(long z, long& y, unsigned& m, unsigned& d) {
  z += 719468;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  auto doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

char* PutDigits(char* p, long v, int width) {
  for (int i = width - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return p + width;
}

}  // namespace

void StartCallLog() {
  if (started) return;
  started = true;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);  // also loads the time zone now, not during the call
  utcOffset = tm.tm_gmtoff;
  FormatSignalPart();
  host::AddSignalRestore(LogSignalEnd);
  dos::AddFinalWork(ReportTroubleAtEnd);
  const char* path = std::getenv("DOOR_LOG");
  if (!path || !*path) return;
  std::snprintf(logPath, sizeof logPath, "%s", path);
  int err = 0;
  char why[sizeof refusal - 64];
  switch (host::OpenLogFile(path, logFd, err, why, sizeof why)) {
    case host::LogOpen::kOpen:
      break;
    case host::LogOpen::kFailed:
      NoteTrouble(err, true);
      break;
    case host::LogOpen::kRefused:
      std::snprintf(refusal, sizeof refusal, "ERROR: DOOR_LOG refused: %s!", why);
      break;
  }
}

bool ReportRefusedCallLog() {
  if (!refusal[0]) return false;
  dos::StdWrite(std::string_view("\a\a\xFE ", 4));
  dos::StdWriteLn(refusal);
  StartupReport({refusal});
  return true;
}

void SetReportName(std::string_view name) {
  std::size_t n = name.size() < sizeof reportName ? name.size() : sizeof reportName - 1;
  std::memcpy(reportName, name.data(), n);
  reportName[n] = '\0';
}

void SetLogNode(int n) {
  node = n;
  FormatSignalPart();
}

void LogCallStart(std::string_view bbsType, std::string_view callerName, std::int32_t rate,
                  int com) {
  if (logFd < 0) return;
  Line line;
  Stamp(line);
  line.Raw("start: ");
  line.Text(bbsType);
  line.Raw(", caller \"");
  line.Text(callerName);
  line.Raw("\", ");
  line.Number(rate);
  line.Raw(" bps, ");
  char what[320];
  host::LineSetting inherited;
  if (com < 1 || com > 4) {
    std::snprintf(what, sizeof what, "a local call");
  } else if (host::LineSettingOf(com).source != host::LineSource::kNone) {
    host::DescribeLineSetting(com, host::LineSettingOf(com), what, sizeof what);
  } else if (host::InheritedLineSetting(com, inherited)) {
    host::DescribeLineSetting(com, inherited, what, sizeof what);
  } else {
    std::snprintf(what, sizeof what, "COM%d: no line", com);
  }
  line.Text(what);
  line.End();
  WriteLine(line);
}

void StartupReport(std::initializer_list<std::string_view> text) {
  bool toStderr = StderrIsTheSysops();
  if (logFd < 0 && !toStderr) return;
  Line line;
  Stamp(line);
  for (std::string_view piece : text) line.Text(piece);
  line.End();
  WriteLine(line);
  if (toStderr) {
    Line err;
    err.keepBackslash = true;
    err.Raw(reportName);
    err.Raw(": ");
    for (std::string_view piece : text) err.Text(piece);
    err.End();
    WriteStderr(err);
  }
  endLogged = 1;  // the report is how this run ended
}

void Warning(std::initializer_list<std::string_view> text) {
  bool toStderr = StderrIsTheSysops();
  if (logFd < 0 && !toStderr) return;
  Line line;
  Stamp(line);
  line.Raw("warning: ");
  for (std::string_view piece : text) line.Text(piece);
  line.End();
  WriteLine(line);
  if (toStderr) {
    Line err;
    err.keepBackslash = true;
    err.Raw("quenlow: warning: ");
    for (std::string_view piece : text) err.Text(piece);
    err.End();
    WriteStderr(err);
  }
}

void LogCallEnd(std::string_view cause) {
  if (logFd < 0 || endLogged) return;
  endLogged = 1;
  Line line;
  Stamp(line);
  line.Raw("end: ");
  line.Text(cause);
  line.End();
  WriteLine(line);
}

void LogSysopEvent(const char* text) {
  if (logFd < 0) return;
  Line line;
  Stamp(line);
  line.Raw("sysop: ");
  line.Text(text);
  line.End();
  WriteLine(line);
}

void LogDoorLine(std::string_view text) {
  if (logFd < 0) return;
  Line line;
  Stamp(line);
  line.Raw("door: ");
  line.Text(text);
  line.End();
  WriteLine(line);
}

void LogSignalEnd(int sig) {
  if (logFd < 0 || endLogged) return;
  endLogged = 1;
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  long local = static_cast<long>(ts.tv_sec) + utcOffset;
  long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  long secs = local - days * 86400;
  long y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  char buf[160];
  char* p = buf;
  p = PutDigits(p, y, 4);
  *p++ = '-';
  p = PutDigits(p, m, 2);
  *p++ = '-';
  p = PutDigits(p, d, 2);
  *p++ = ' ';
  p = PutDigits(p, secs / 3600, 2);
  *p++ = ':';
  p = PutDigits(p, secs / 60 % 60, 2);
  *p++ = ':';
  p = PutDigits(p, secs % 60, 2);
  *p++ = ' ';
  int which = signalPartNow;
  std::memcpy(p, signalPart[which], static_cast<std::size_t>(signalPartLen[which]));
  p += signalPartLen[which];
  for (const char* name = host::SignalName(sig); *name && p < buf + sizeof buf - 1;) *p++ = *name++;
  *p++ = '\n';
  ssize_t w = write(logFd, buf, static_cast<std::size_t>(p - buf));
  (void)w;  // nothing more can be done from a handler
}

void LogProgramEnd(int runError, const char* runErrorText) {
  if (logFd < 0 || endLogged) return;
  if (runError == 0) {
    LogCallEnd("the program ended");
    return;
  }
  char text[128];
  std::snprintf(text, sizeof text, "run-time error %d (%s)", runError, runErrorText);
  LogCallEnd(text);
}

void ResetCallLogForTest() {
  if (logFd >= 0) close(logFd);
  logFd = -1;
  started = false;
  node = 1;
  endLogged = 0;
  troubleErrno = 0;
  troubleAtOpen = false;
  logPath[0] = '\0';
  refusal[0] = '\0';
  SetReportName("quenlow");
}

}  // namespace quenlow::calllog
