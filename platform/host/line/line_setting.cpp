// Parsing DOOR_COMn once, and telling a caller's descriptor from the sysop's.
#include "platform/host/line/line_setting.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/host/line/inherited_line_checks.h"
#include "platform/host/line/lines.h"

namespace quenlow::host {
namespace {

struct Settings {
  bool read = false;
  LineSetting line[4];
  Str255 error[4];
};
Settings settings;
const LineSetting kNoLine{};
const Str255 kNoError{};

void SetError(Str255& error, const char* what, std::string_view setting) {
  char text[256];
  std::snprintf(text, sizeof text, "%s %.*s", what, static_cast<int>(setting.size()),
                setting.data());
  error = Str255(text);
}

bool CopyText(std::string_view from, LineSetting& out) {
  if (from.size() >= sizeof out.text) return false;
  std::memcpy(out.text, from.data(), from.size());
  out.text[from.size()] = '\0';
  return true;
}

// HOST:PORT, HOST may be [v6] or empty (every address, for listen). The port is 1..65535.
bool ParseWhere(std::string_view where, std::string_view setting, LineSetting& out, Str255& error) {
  std::size_t colon = where.rfind(':');
  if (colon == std::string_view::npos) {
    SetError(error, "no HOST:PORT in", setting);
    return false;
  }
  std::string_view hostPart = where.substr(0, colon);
  std::string_view portPart = where.substr(colon + 1);
  std::int32_t port = 0;
  if (!dos::ParseWholeNumber(portPart, port) || port < 1 || port > 65535) {
    SetError(error, "ports are 1 to 65535:", setting);
    return false;
  }
  if (hostPart.size() >= 2 && hostPart.front() == '[' && hostPart.back() == ']')
    hostPart = hostPart.substr(1, hostPart.size() - 2);
  if (!CopyText(hostPart, out)) {
    SetError(error, "host name too long in", setting);
    return false;
  }
  out.port = port;
  return true;
}

// What a descriptor stands for: a character device by its number, anything else by its inode.
// A terminal reached through /dev/tty is known by the terminal behind it (TIOCGDEV), so the
// controlling terminal compares equal to the pty it is.
struct FileId {
  bool device = false;
  dev_t rdev = 0, dev = 0;
  ino_t ino = 0;
};

FileId IdOfStat(const struct stat& st) {
  FileId id;
  id.device = S_ISCHR(st.st_mode);
  id.rdev = st.st_rdev;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  return id;
}

bool IdOf(int fd, FileId& id) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  id = IdOfStat(st);
#ifdef TIOCGDEV
  // Only /dev/tty (5,0) and /dev/console (5,1) stand for another terminal; a pty master's
  // TIOCGDEV names its slave, which is not the master itself.
  unsigned real = 0;
  bool indirect = id.device && major(id.rdev) == 5 && minor(id.rdev) <= 1;
  if (indirect && ioctl(fd, TIOCGDEV, &real) == 0)
    id.rdev = makedev((real >> 8) & 0xfff, (real & 0xff) | ((real >> 12) & 0xfff00));
#endif
  return true;
}

bool Same(const FileId& a, const FileId& b) {
  if (a.device && b.device) return a.rdev == b.rdev;
  return !a.device && !b.device && a.dev == b.dev && a.ino == b.ino;
}

bool FdIs(int fd, const FileId& what) {
  FileId id;
  return IdOf(fd, id) && Same(id, what);
}

void ReadOnce() {
  if (settings.read) return;
  settings.read = true;
  for (int com = 1; com <= 4; ++com) {
    char name[] = "DOOR_COMn";
    name[8] = static_cast<char>('0' + com);
    Str255 value = dos::GetEnv(name);
    LineSetting& line = settings.line[com - 1];
    line = LineSetting{};
    settings.error[com - 1].clear();
    if (value.empty()) continue;
    if (!ParseLineSetting(value.view(), line, settings.error[com - 1])) line = LineSetting{};
  }
}

}  // namespace

bool ParseLineSetting(std::string_view setting, LineSetting& out, Str255& error) {
  out = LineSetting{};
  std::string_view main = setting;
  bool raw = false;
  std::size_t comma = setting.find(',');
  if (comma != std::string_view::npos) {
    main = setting.substr(0, comma);
    std::string_view rest = setting.substr(comma + 1);
    while (!rest.empty()) {
      std::size_t next = rest.find(',');
      std::string_view opt = rest.substr(0, next);
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
      std::int32_t n = 0;
      if (opt == "raw") {
        raw = true;
      } else if (opt.substr(0, 4) == "irq=" && dos::ParseWholeNumber(opt.substr(4), n) && n >= 0 &&
                 n <= 15) {
        out.irq = n;
      } else {
        SetError(error, "unknown option in", setting);
        return false;
      }
    }
  }
  if (main.substr(0, 3) == "fd:") {
    std::int32_t fd = -1;
    if (!dos::ParseWholeNumber(main.substr(3), fd) || fd < 0) {
      SetError(error, "no open descriptor", setting);
      return false;
    }
    out.source = LineSource::kFd;
    out.fd = fd;
    out.telnet = !raw;
  } else if (main == "stdio") {
    out.source = LineSource::kStdio;  // never telnet: a BBS that redirects does that itself
  } else if (main.substr(0, 7) == "listen:" || main.substr(0, 8) == "connect:") {
    bool listening = main[0] == 'l';
    if (!ParseWhere(main.substr(listening ? 7 : 8), setting, out, error)) return false;
    out.source = listening ? LineSource::kListen : LineSource::kConnect;
    out.telnet = !raw;
  } else if (!main.empty() && main[0] == '/') {
    if (!CopyText(main, out)) {
      SetError(error, "path too long in", setting);
      return false;
    }
    out.source = LineSource::kDevice;
  } else {
    SetError(error, "unknown line", setting);
    return false;
  }
  return true;
}

const LineSetting& LineSettingOf(int com) {
  if (com < 1 || com > 4) return kNoLine;
  ReadOnce();
  return settings.line[com - 1];
}

const Str255& LineSettingError(int com) {
  if (com < 1 || com > 4) return kNoError;
  ReadOnce();
  return settings.error[com - 1];
}

void ForgetLineSettings() {
  settings = Settings{};
}

bool CallerOnStdio() {
  for (int com = 1; com <= 4; ++com)
    if (LineSettingOf(com).source == LineSource::kStdio) return true;
  return false;
}

bool AnyCallerLine() {
  for (int com = 1; com <= 4; ++com)
    if (LineSettingOf(com).source != LineSource::kNone) return true;
  return false;
}

bool IsCallerLine(int fd) {
  FileId id;
  if (!IdOf(fd, id)) return false;
  // The DOOR32.SYS descriptor is remembered past the line's close too (reports at the end).
  if (IsInheritedCallerLine(fd)) return true;
  for (int com = 1; com <= 4; ++com) {
    // A line attached by other means than DOOR_COMn (the descriptor DOOR32.SYS names).
    if (FdIs(LineFd(com), id)) return true;
    const LineSetting& s = LineSettingOf(com);
    switch (s.source) {
      case LineSource::kStdio:
        if (FdIs(STDIN_FILENO, id) || FdIs(STDOUT_FILENO, id)) return true;
        break;
      case LineSource::kFd:
        if (FdIs(s.fd, id)) return true;
        break;
      case LineSource::kDevice: {
        struct stat dev {};
        if (stat(s.text, &dev) == 0 && Same(id, IdOfStat(dev))) return true;
        break;
      }
      default:
        break;  // listen and connect make sockets of their own
    }
  }
  return false;
}

bool SameTerminalOrFile(int a, int b) {
  FileId id;
  return IdOf(a, id) && FdIs(b, id);
}

void DescribeLineSetting(int com, const LineSetting& s, char* out, int size) {
  const char* telnet = s.telnet ? "telnet" : "plain bytes";
  switch (s.source) {
    case LineSource::kNone:
      std::snprintf(out, static_cast<std::size_t>(size), "COM%d: no line", com);
      break;
    case LineSource::kDevice:
      std::snprintf(out, static_cast<std::size_t>(size), "COM%d: the serial device %s", com,
                    s.text);
      break;
    case LineSource::kFd:
      std::snprintf(out, static_cast<std::size_t>(size), "COM%d: the inherited descriptor %d (%s)",
                    com, s.fd, telnet);
      break;
    case LineSource::kStdio:
      std::snprintf(out, static_cast<std::size_t>(size),
                    "COM%d: standard input and output (plain bytes)", com);
      break;
    case LineSource::kListen:
      std::snprintf(out, static_cast<std::size_t>(size), "COM%d: waits for a caller on %s:%d (%s)",
                    com, s.text, s.port, telnet);
      break;
    case LineSource::kConnect:
      std::snprintf(out, static_cast<std::size_t>(size), "COM%d: connects to %s:%d (%s)", com,
                    s.text, s.port, telnet);
      break;
  }
}

bool ParseDottedQuad(std::string_view text, std::uint8_t (&out)[4]) {
  std::size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
    std::size_t start = at;
    int value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3)
      value = value * 10 + (text[at++] - '0');
    std::size_t digits = at - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
    out[part] = static_cast<std::uint8_t>(value);
  }
  return at == text.size();
}

}  // namespace quenlow::host
