// The call log's file: its path walked one entry at a time, every symbolic link on it and on the
// paths the links lead to checked as the kernel's protected-symlinks rule would, the file itself
// opened with O_NOFOLLOW in the folder the walk holds open, so nothing met between the look and
// the open can lead elsewhere.
#include "platform/host/log/log_file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {
namespace {

constexpr int kOpenFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr std::size_t kPathMax = 4096;
constexpr int kMaxLinks = 40;  // as many as the kernel follows for one path
constexpr long kProcMagic = 0x9fa0;

// Whether a link with owner uid in folder may be followed: the kernel's protected-symlinks rule.
bool MayFollow(const struct stat& link, const struct stat& folder) {
  bool stickyWorldWritable = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !stickyWorldWritable || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

// The links of /proc (/proc/self/fd/N behind /dev/stderr) lead to open objects, not to paths: the
// kernel follows those itself.
bool OnProc(int dir) {
  struct statfs fs {};
  return fstatfs(dir, &fs) == 0 && static_cast<long>(fs.f_type) == kProcMagic;
}

// The walk: the folder reached (held open), the path still to walk, and the folder's name as the
// walk reached it, for reports.
struct Walk {
  int dir = -1;
  char rest[kPathMax * 2] = "";
  char shown[kPathMax * 2] = "";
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

}  // namespace

LogOpen OpenLogFile(const char* path, int& fd, int& err, char* why, std::size_t whySize) {
  fd = -1;
  err = 0;
  if (std::strlen(path) >= kPathMax) {
    err = ENAMETOOLONG;
    return LogOpen::kFailed;
  }
  if (path[0] == '\0') {
    err = ENOENT;
    return LogOpen::kFailed;
  }
  Walk walk;
  std::snprintf(walk.rest, sizeof walk.rest, "%s", path);
  if (!walk.Begin(path)) {
    err = errno;
    return LogOpen::kFailed;
  }
  bool trailingSlash = path[std::strlen(path) - 1] == '/';
  int links = 0;
  char name[kPathMax];
  for (;;) {
    bool last = false;
    if (!walk.Next(name, sizeof name, last)) {
      err = ENAMETOOLONG;
      return LogOpen::kFailed;
    }
    if (name[0] == '\0') {  // the path ends in a folder ("/", or a link to a folder)
      fd = openat(walk.dir, ".", kOpenFlags & ~O_CREAT);
      err = fd < 0 ? errno : EISDIR;
      if (fd >= 0) close(fd);
      fd = -1;
      return LogOpen::kFailed;
    }
    int entry = openat(walk.dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (entry < 0) {
      if (errno != ENOENT || !last) {
        err = errno;
        return LogOpen::kFailed;
      }
    }
    struct stat st {};
    if (entry >= 0 && fstat(entry, &st) != 0) {
      err = errno;
      close(entry);
      return LogOpen::kFailed;
    }
    if (entry >= 0 && S_ISLNK(st.st_mode)) {
      struct stat folder {};
      if (fstat(walk.dir, &folder) != 0) {
        err = errno;
        close(entry);
        return LogOpen::kFailed;
      }
      if (!MayFollow(st, folder)) {
        char linkPath[sizeof walk.shown + kPathMax];
        walk.Name(name, linkPath, sizeof linkPath);
        std::snprintf(why, whySize,
                      "%s is a symbolic link of uid %ld in the sticky folder %s (uid %ld), which "
                      "the door (uid %ld) does not follow",
                      linkPath, static_cast<long>(st.st_uid), walk.shown[0] ? walk.shown : ".",
                      static_cast<long>(folder.st_uid), static_cast<long>(geteuid()));
        close(entry);
        return LogOpen::kRefused;
      }
      if (++links > kMaxLinks) {
        close(entry);
        err = ELOOP;
        return LogOpen::kFailed;
      }
      if (OnProc(walk.dir)) {
        close(entry);
        if (last && !trailingSlash) {
          fd = openat(walk.dir, name, kOpenFlags & ~O_CREAT);
          if (fd < 0) {
            err = errno;
            return LogOpen::kFailed;
          }
          break;
        }
        int next = openat(walk.dir, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) {
          err = errno;
          return LogOpen::kFailed;
        }
        walk.Enter(next, name);
        continue;
      }
      char target[kPathMax];
      ssize_t n = readlinkat(entry, "", target, sizeof target - 1);
      close(entry);
      if (n < 0) {
        err = errno;
        return LogOpen::kFailed;
      }
      target[n] = '\0';
      // The link's target takes the link's place; what followed it comes after.
      char rest[sizeof walk.rest];
      int made = std::snprintf(rest, sizeof rest, "%s%s%s", target,
                               walk.rest[0] || (last && trailingSlash) ? "/" : "", walk.rest);
      if (made < 0 || static_cast<std::size_t>(made) >= sizeof rest || n == 0) {
        err = n == 0 ? ENOENT : ENAMETOOLONG;
        return LogOpen::kFailed;
      }
      std::memcpy(walk.rest, rest, static_cast<std::size_t>(made) + 1);
      if (!walk.Begin(target)) {
        err = errno;
        return LogOpen::kFailed;
      }
      continue;
    }
    if (!last || trailingSlash) {
      if (entry < 0) {
        err = ENOENT;
        return LogOpen::kFailed;
      }
      if (!S_ISDIR(st.st_mode)) {
        close(entry);
        err = ENOTDIR;
        return LogOpen::kFailed;
      }
      if (last) {  // "name/" where name is a folder
        close(entry);
        err = EISDIR;
        return LogOpen::kFailed;
      }
      walk.Enter(entry, name);
      continue;
    }
    if (entry >= 0) close(entry);
    // The file itself, in the folder held open; a link put in its place meanwhile fails with
    // ELOOP and is looked at again.
    fd = openat(walk.dir, name, kOpenFlags | O_NOFOLLOW, 0644);
    if (fd < 0) {
      if (errno == ELOOP && ++links <= kMaxLinks) {
        std::snprintf(walk.rest, sizeof walk.rest, "%s", name);
        continue;
      }
      err = errno;
      return LogOpen::kFailed;
    }
    break;
  }
  // The log takes the lowest free descriptor, as a plain open would, now that the folders the
  // walk held are closed.
  close(walk.dir);
  walk.dir = -1;
  int lowest = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (lowest >= 0 && lowest < fd) {
    close(fd);
    fd = lowest;
  } else if (lowest >= 0) {
    close(lowest);
  }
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

}  // namespace host
