// The call log's file: every symbolic link on its path checked as the kernel's protected-symlinks
// rule would, the last one checked again after the open.
#include "platform/host/log/log_file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/process/folder_trust.h"

namespace host {
namespace {

constexpr int kOpenFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr std::size_t kPathMax = 4096;

// Whether a link with owner uid in folder may be followed: the kernel's protected-symlinks rule.
bool MayFollow(const struct stat& link, const struct stat& folder) {
  bool stickyWorldWritable = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !stickyWorldWritable || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

// Checks each entry of path that is a symbolic link; false with the reason when one may not be
// followed. A missing entry ends the walk (the open says what is wrong then). last: the final
// entry as lstat saw it (st_mode 0 when it does not exist).
bool CheckLinks(const char* path, struct stat& last, char* why, std::size_t whySize) {
  std::size_t len = std::strlen(path);
  char prefix[kPathMax];
  char folder[kPathMax];
  last = {};
  for (std::size_t end = 1; end <= len; ++end) {
    if (end < len && path[end] != '/') continue;
    if (path[end - 1] == '/') continue;  // "//" or the root itself
    std::memcpy(prefix, path, end);
    prefix[end] = '\0';
    struct stat st {};
    if (lstat(prefix, &st) != 0) return true;
    if (end == len) last = st;
    if (!S_ISLNK(st.st_mode)) continue;
    FolderOfPath(prefix, folder, sizeof folder);
    struct stat dir {};
    if (stat(folder, &dir) != 0) return true;
    if (MayFollow(st, dir)) continue;
    std::snprintf(why, whySize,
                  "%s is a symbolic link of uid %ld in the sticky folder %s (uid %ld), which the "
                  "door (uid %ld) does not follow",
                  prefix, static_cast<long>(st.st_uid), folder, static_cast<long>(dir.st_uid),
                  static_cast<long>(geteuid()));
    return false;
  }
  return true;
}

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

LogOpen OpenLogFile(const char* path, int& fd, int& err, char* why, std::size_t whySize) {
  fd = -1;
  err = 0;
  if (std::strlen(path) >= kPathMax) {
    err = ENAMETOOLONG;
    return LogOpen::kFailed;
  }
  // Twice at most: a link that appears between the look and the open is looked at again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    struct stat last {};
    if (!CheckLinks(path, last, why, whySize)) return LogOpen::kRefused;
    bool link = S_ISLNK(last.st_mode);
    fd = open(path, kOpenFlags | (link ? 0 : O_NOFOLLOW), 0644);
    if (fd < 0) {
      err = errno;
      if (err == ELOOP && !link) continue;  // a link came in meanwhile
      return LogOpen::kFailed;
    }
    // The link followed must still be the one checked: in a sticky folder only its owner or the
    // folder's could have replaced it, and those the rule trusts anyway; elsewhere this is the
    // check that makes the look and the open one.
    struct stat now {};
    if (link && (lstat(path, &now) != 0 || !SameEntry(now, last))) {
      close(fd);
      fd = -1;
      continue;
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
  std::snprintf(why, whySize, "%s changed while it was opened", path);
  return LogOpen::kRefused;
}

}  // namespace host
