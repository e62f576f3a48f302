// The descriptors the door was started with, noted before it opens any of its own, and the
// check that a descriptor a setting or a drop file names can be the caller's line.
#include "platform/host/line/inherited_descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quenlow::host {
namespace {

struct Noted {
  int fd;
  dev_t dev;
  ino_t ino;
  mode_t mode;
  bool line;  // a kind that can be a caller's line
};

bool noted = false;
std::vector<Noted> inherited;

bool IsListening(int fd) {
  int on = 0;
  socklen_t len = sizeof on;
  return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &on, &len) == 0 && on != 0;
}

bool IsConnected(int fd) {
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

// What the descriptor is, when it cannot be a caller's line ("a regular file"); nullptr when it
// can: a connected socket, a terminal, a pipe or FIFO.
const char* WhyNotALine(int fd, const struct stat& st) {
  if (S_ISSOCK(st.st_mode)) {
    if (IsListening(fd)) return "a listening socket (a host's own, not a caller's connection)";
    if (!IsConnected(fd)) return "a socket that is not connected";
    return nullptr;
  }
  if (S_ISFIFO(st.st_mode)) return nullptr;
  if (S_ISCHR(st.st_mode)) return isatty(fd) ? nullptr : "a device that is not a terminal";
  if (S_ISREG(st.st_mode)) return "a regular file";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISBLK(st.st_mode)) return "a block device";
  return "neither a socket, a terminal nor a pipe";
}

void Note(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return;
  inherited.push_back({fd, st.st_dev, st.st_ino, st.st_mode, WhyNotALine(fd, st) == nullptr});
}

const Noted* Find(int fd) {
  for (const Noted& n : inherited)
    if (n.fd == fd) return &n;
  return nullptr;
}

// Which of the descriptors the door was given can be a line, for the sysop who named another.
void AppendGivenLines(Str255& why) {
  if (!noted) return;
  char text[200];
  int len = 0;
  int count = 0;
  for (const Noted& n : inherited) {
    if (!n.line) continue;
    if (count == 8) {
      len += std::snprintf(text + len, sizeof text - static_cast<std::size_t>(len), ", ...");
      break;
    }
    len += std::snprintf(text + len, sizeof text - static_cast<std::size_t>(len), "%s%d",
                         count ? ", " : "", n.fd);
    ++count;
  }
  if (count == 0) {
    why.append("; the door was given no descriptor that can be a caller's line");
  } else {
    why.append(count == 1 ? "; the one the door was given that can be: "
                          : "; those the door was given that can be: ");
    why.append(text);
  }
}

void SetWhy(Str255& why, const char* format, int fd, const char* what = "") {
  char text[200];
  std::snprintf(text, sizeof text, format, fd, what);
  why = Str255(text);
}

}  // namespace

void NoteInheritedDescriptors() {
  inherited.clear();
  noted = true;
  // The folder read with getdents64 into a buffer on the stack: opendir's 32 KB buffer on the
  // heap would stay in the door's memory for good.
  int own = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own >= 0) {
    alignas(8) char buf[1024];
    for (;;) {
      ssize_t n = getdents64(own, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const dirent64*>(buf + at);
        at += e->d_reclen;
        // from_chars, not strtol: nothing of the C library's number parsing is run (or mapped
        // into the door) for it.
        const char* name = e->d_name;
        const char* nameEnd = name + std::strlen(name);
        int fd = -1;
        auto [end, ec] = std::from_chars(name, nameEnd, fd);
        if (ec != std::errc() || end == name || end != nameEnd || fd == own) continue;
        Note(fd);
      }
    }
    close(own);
    return;
  }
  // Without /proc: every number up to the limit (at most 65536) asked in turn.
  rlimit lim{};
  long max = getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY
                 ? static_cast<long>(lim.rlim_cur)
                 : 1024;
  if (max > 65536) max = 65536;
  for (int fd = 0; fd < max; ++fd)
    if (fcntl(fd, F_GETFD) >= 0) Note(fd);
}

bool CheckInheritedLineFd(int fd, Str255& why) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    SetWhy(why, "descriptor %d is not open", fd);
    return false;
  }
  if (noted) {
    const Noted* n = Find(fd);
    if (!n || n->dev != st.st_dev || n->ino != st.st_ino) {
      SetWhy(why, "descriptor %d was not handed to the door (the door opened it itself)", fd);
      AppendGivenLines(why);
      return false;
    }
  }
  if (const char* what = WhyNotALine(fd, st)) {
    SetWhy(why, "descriptor %d is %s, not a caller's line", fd, what);
    AppendGivenLines(why);
    return false;
  }
  return true;
}

void ForgetInheritedDescriptorsForTest() {
  inherited.clear();
  noted = false;
}

}  // namespace quenlow::host
