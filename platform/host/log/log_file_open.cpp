// The call log's file: its path walked one entry at a time from "/", every folder on it and
// every symbolic link on it (and on the paths the links lead to) held to one rule, the file
// itself opened with O_NOFOLLOW in the folder the walk holds open, so nothing met between the
// look and the open can lead elsewhere.
//
// The rule: every folder on the path, and every symbolic link followed, must belong to the
// door's user or root; a folder that others (group or world) can write is accepted only when it
// is sticky and the entry in it (link or file) is the door's user's or root's. Anyone else who
// could change a folder on the way could make the door create or append to any file.
#include "platform/host/log/log_file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quenlow::host {
namespace {

constexpr int kOpenFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr std::size_t kPathMax = 4096;
constexpr int kMaxLinks = 40;  // as many as the kernel follows for one path
constexpr long kProcMagic = 0x9fa0;

bool TrustedOwner(uid_t uid) {
  return uid == geteuid() || uid == 0;
}

bool OthersMayWrite(const struct stat& folder) {
  return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The links of /proc (/proc/self/fd/N behind /dev/stderr) lead to open objects, not to paths: the
// kernel follows those itself.
bool OnProc(int dir) {
  struct statfs fs {};
  return fstatfs(dir, &fs) == 0 && static_cast<long>(fs.f_type) == kProcMagic;
}

// The walk: the folder reached (held open), the path still to walk, and the folder's name as the
// walk reached it, for reports.
// The two texts are strings: only their used bytes are ever written or read, so the 16 KB are
// not cleared (a cleared 16 KB would be 16 KB more of the door's stack in memory for good).
struct Walk {
  int dir = -1;
  char rest[kPathMax * 2];
  char shown[kPathMax * 2];
  Walk() { rest[0] = shown[0] = '\0'; }
  ~Walk() {
    if (dir >= 0) close(dir);
  }
  // Starts again at "/" or stays in the folder held, for a path that is or is not absolute.
  bool Begin(const char* path) {
    if (path[0] == '/' || dir < 0) {
      int next = open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (next < 0) return false;
      if (dir >= 0) close(dir);
      dir = next;
      std::snprintf(shown, sizeof shown, "%s", path[0] == '/' ? "/" : "");
    }
    return true;
  }
  // The name of the entry name in the folder held, into out.
  void Name(const char* name, char* out, std::size_t outSize) const {
    std::size_t len = std::strlen(shown);
    int n = std::snprintf(out, outSize, "%s%s%s", shown,
                          len == 0 || shown[len - 1] == '/' ? "" : "/", name);
    // A name too long for a report is shown cut, and says so.
    if (n >= 0 && static_cast<std::size_t>(n) >= outSize && outSize > 4)
      std::memcpy(out + outSize - 4, "...", 4);
  }
  void Enter(int next, const char* name) {
    close(dir);
    dir = next;
    if (std::strcmp(name, ".") == 0) return;
    // "a/b/.." is shown as "a": the folder held is b's parent, as the kernel's walk would have it.
    char* cut = std::strrchr(shown, '/');
    const char* lastName = cut ? cut + 1 : shown;
    if (std::strcmp(name, "..") == 0 && lastName[0] != '\0' && std::strcmp(lastName, "..") != 0) {
      if (cut == nullptr)
        shown[0] = '\0';
      else
        cut[cut == shown ? 1 : 0] = '\0';
      return;
    }
    char inner[sizeof shown];
    Name(name, inner, sizeof inner);
    std::snprintf(shown, sizeof shown, "%s", inner);
  }
  // The next entry of rest into name (empty when rest is done); last says whether it ends rest.
  bool Next(char* name, std::size_t nameSize, bool& last) {
    const char* p = rest;
    while (*p == '/') ++p;
    const char* end = std::strchr(p, '/');
    std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    if (len >= nameSize) return false;
    std::memcpy(name, p, len);
    name[len] = '\0';
    p += len;
    while (*p == '/') ++p;
    last = *p == '\0';
    std::memmove(rest, p, std::strlen(p) + 1);
    return true;
  }
};

// One opening of the log: the walk, the links met, and what is reported.
struct LogWalk {
  Walk walk;
  int links = 0;
  bool trailingSlash = false;
  int fd = -1;
  int err = 0;
  char* why;
  std::size_t whySize;
  struct stat folder {};  // the folder the walk holds, as it was checked
};

enum class Step { kNext, kOpened, kFailed, kRefused };

Step Fail(LogWalk& w, int err) {
  w.err = err;
  return Step::kFailed;
}

// The folder the walk now holds, against the rule.
Step CheckHeldFolder(LogWalk& w) {
  if (fstat(w.walk.dir, &w.folder) != 0) return Fail(w, errno);
  const char* name = w.walk.shown[0] ? w.walk.shown : ".";
  if (!TrustedOwner(w.folder.st_uid)) {
    std::snprintf(w.why, w.whySize,
                  "the folder %s belongs to uid %ld, not to the door's user (uid %ld) or root, "
                  "who alone may own a folder on the log's path",
                  name, static_cast<long>(w.folder.st_uid), static_cast<long>(geteuid()));
    return Step::kRefused;
  }
  if (OthersMayWrite(w.folder) && !(w.folder.st_mode & S_ISVTX)) {
    std::snprintf(w.why, w.whySize,
                  "the folder %s can be written by users other than its owner and is not "
                  "sticky (chmod go-w or +t it)",
                  name);
    return Step::kRefused;
  }
  return Step::kNext;
}

// The start: the path taken from "/" (a relative one from the working directory's name).
Step StartWalk(LogWalk& w, const char* path) {
  if (std::strlen(path) >= kPathMax) return Fail(w, ENAMETOOLONG);
  if (path[0] == '\0') return Fail(w, ENOENT);
  w.trailingSlash = path[std::strlen(path) - 1] == '/';
  if (path[0] == '/') {
    std::snprintf(w.walk.rest, sizeof w.walk.rest, "%s", path);
  } else {
    char cwd[kPathMax];
    if (getcwd(cwd, sizeof cwd) == nullptr) return Fail(w, errno);
    std::snprintf(w.walk.rest, sizeof w.walk.rest, "%s/%s", cwd, path);
  }
  if (!w.walk.Begin(w.walk.rest)) return Fail(w, errno);
  return CheckHeldFolder(w);
}

// A link met on the way: refused unless it is the door's user's or root's.
Step CheckLink(LogWalk& w, const char* name, const struct stat& link) {
  if (TrustedOwner(link.st_uid)) return Step::kNext;
  char linkPath[sizeof w.walk.shown + kPathMax];
  w.walk.Name(name, linkPath, sizeof linkPath);
  std::snprintf(w.why, w.whySize,
                "%s is a symbolic link of uid %ld in the %sfolder %s (uid %ld), not of the door's "
                "user (uid %ld) or root, which the door does not follow",
                linkPath, static_cast<long>(link.st_uid),
                (w.folder.st_mode & S_ISVTX) ? "sticky " : "", w.walk.shown[0] ? w.walk.shown : ".",
                static_cast<long>(w.folder.st_uid), static_cast<long>(geteuid()));
  return Step::kRefused;
}

// The links of /proc (/proc/self/fd/N behind /dev/stderr) lead to open objects, not to paths:
// the kernel follows those itself.
Step FollowProcLink(LogWalk& w, const char* name, bool last) {
  if (last && !w.trailingSlash) {
    w.fd = openat(w.walk.dir, name, kOpenFlags & ~O_CREAT);
    return w.fd < 0 ? Fail(w, errno) : Step::kOpened;
  }
  int next = openat(w.walk.dir, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (next < 0) return Fail(w, errno);
  w.walk.Enter(next, name);
  return CheckHeldFolder(w);
}

// The link's target takes the link's place; what followed it comes after.
Step FollowLink(LogWalk& w, const char* name, int entry, const struct stat& st, bool last) {
  Step checked = CheckLink(w, name, st);
  if (checked != Step::kNext || ++w.links > kMaxLinks) {
    close(entry);
    return checked != Step::kNext ? checked : Fail(w, ELOOP);
  }
  if (OnProc(w.walk.dir)) {
    close(entry);
    return FollowProcLink(w, name, last);
  }
  char target[kPathMax];
  ssize_t n = readlinkat(entry, "", target, sizeof target - 1);
  close(entry);
  if (n < 0) return Fail(w, errno);
  target[n] = '\0';
  char rest[sizeof w.walk.rest];
  int made = std::snprintf(rest, sizeof rest, "%s%s%s", target,
                           w.walk.rest[0] || (last && w.trailingSlash) ? "/" : "", w.walk.rest);
  if (made < 0 || static_cast<std::size_t>(made) >= sizeof rest || n == 0)
    return Fail(w, n == 0 ? ENOENT : ENAMETOOLONG);
  std::memcpy(w.walk.rest, rest, static_cast<std::size_t>(made) + 1);
  bool absolute = target[0] == '/';
  if (!w.walk.Begin(target)) return Fail(w, errno);
  return absolute ? CheckHeldFolder(w) : Step::kNext;
}

// A folder on the way (or "name/" at the end, which cannot be the log).
Step EnterFolder(LogWalk& w, const char* name, int entry, const struct stat& st, bool last) {
  if (entry < 0) return Fail(w, ENOENT);
  if (!S_ISDIR(st.st_mode) || last) {
    close(entry);
    return Fail(w, S_ISDIR(st.st_mode) ? EISDIR : ENOTDIR);
  }
  w.walk.Enter(entry, name);
  return CheckHeldFolder(w);
}

// In a folder others can write, the log must be the door's user's or root's: another user's file
// there (made before the door, or between its look and its open) is refused.
Step CheckFileOwner(LogWalk& w, const char* name) {
  if (!OthersMayWrite(w.folder)) return Step::kOpened;
  struct stat opened {};
  if (fstat(w.fd, &opened) != 0) return Fail(w, errno);
  if (TrustedOwner(opened.st_uid)) return Step::kOpened;
  close(w.fd);
  w.fd = -1;
  char filePath[sizeof w.walk.shown + kPathMax];
  w.walk.Name(name, filePath, sizeof filePath);
  std::snprintf(w.why, w.whySize,
                "%s belongs to uid %ld, not to the door's user (uid %ld) or root, in a folder "
                "others can write",
                filePath, static_cast<long>(opened.st_uid), static_cast<long>(geteuid()));
  return Step::kRefused;
}

// The file itself, in the folder held open; a link put in its place meanwhile fails with ELOOP
// and is looked at again.
Step OpenTheFile(LogWalk& w, const char* name) {
  w.fd = openat(w.walk.dir, name, kOpenFlags | O_NOFOLLOW, 0644);
  if (w.fd >= 0) return CheckFileOwner(w, name);
  if (errno == ELOOP && ++w.links <= kMaxLinks) {
    std::snprintf(w.walk.rest, sizeof w.walk.rest, "%s", name);
    return Step::kNext;
  }
  return Fail(w, errno);
}

// One entry of the path: a link, a folder on the way, or the file at its end.
Step TakeEntry(LogWalk& w) {
  char name[kPathMax];
  bool last = false;
  if (!w.walk.Next(name, sizeof name, last)) return Fail(w, ENAMETOOLONG);
  if (name[0] == '\0') {  // the path ends in a folder ("/", or a link to a folder)
    int fd = openat(w.walk.dir, ".", kOpenFlags & ~O_CREAT);
    int err = fd < 0 ? errno : EISDIR;
    if (fd >= 0) close(fd);
    return Fail(w, err);
  }
  int entry = openat(w.walk.dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (entry < 0 && (errno != ENOENT || !last)) return Fail(w, errno);
  struct stat st {};
  if (entry >= 0 && fstat(entry, &st) != 0) {
    int err = errno;
    close(entry);
    return Fail(w, err);
  }
  if (entry >= 0 && S_ISLNK(st.st_mode)) return FollowLink(w, name, entry, st, last);
  if (!last || w.trailingSlash) return EnterFolder(w, name, entry, st, last);
  if (entry >= 0) close(entry);
  return OpenTheFile(w, name);
}

// The log takes the lowest free descriptor, as a plain open would, now that the folders the walk
// held are closed.
void TakeLowestDescriptor(int& fd) {
  int lowest = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (lowest >= 0 && lowest < fd) {
    close(fd);
    fd = lowest;
  } else if (lowest >= 0) {
    close(lowest);
  }
}

// What was opened must be a file the log may be: a regular file, a FIFO or a character device.
LogOpen CheckKind(int& fd, int& err, const char* path, char* why, std::size_t whySize) {
  struct stat opened {};
  if (fstat(fd, &opened) != 0) {
    err = errno;
    close(fd);
    fd = -1;
    return LogOpen::kFailed;
  }
  if (S_ISREG(opened.st_mode) || S_ISFIFO(opened.st_mode) || S_ISCHR(opened.st_mode))
    return LogOpen::kOpen;
  close(fd);
  fd = -1;
  std::snprintf(why, whySize, "%s is not a regular file, a FIFO or a character device", path);
  return LogOpen::kRefused;
}

}  // namespace

LogOpen OpenLogFile(const char* path, int& fd, int& err, char* why, std::size_t whySize) {
  fd = -1;
  err = 0;
  Step step;
  int opened = -1;
  {
    LogWalk w;
    w.why = why;
    w.whySize = whySize;
    step = StartWalk(w, path);
    while (step == Step::kNext) step = TakeEntry(w);
    err = w.err;
    opened = w.fd;
  }  // the folders the walk held are closed here
  if (step == Step::kFailed) return LogOpen::kFailed;
  if (step == Step::kRefused) return LogOpen::kRefused;
  fd = opened;
  TakeLowestDescriptor(fd);
  return CheckKind(fd, err, path, why, whySize);
}

}  // namespace quenlow::host
