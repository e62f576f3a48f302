// Files shared by every node: open file description (OFD) record locks over the whole file, so
// the lock belongs to the one open file and not to the process (closing another descriptor of
// the same file elsewhere in the door never drops it), and conflicts between two opens in one
// process too. They interoperate with classic fcntl locks taken by other programs.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/host/dos/dos_files.h"
#include "platform/host/dos/dos_path.h"

namespace quenlow::dos {
namespace {

constexpr std::size_t kDosNameMax = 79;
int lockWaitMs = 0;
std::int64_t bytesRead = 0;  // by ShareReadAt, for tests that count what a reader reads

bool Fail(SharedFile& f, const char* reason) {
  f.reason = reason;
  return false;
}

bool FailErrno(SharedFile& f, int err) {
  return Fail(f, std::strerror(err));
}

// The Linux path of a shared file's name; false with the reason when it has none.
bool HostPathOf(SharedFile& f, const Str255& name, char* out, std::size_t outSize) {
  if (name.empty()) return Fail(f, "no file name given");
  if (name[0] == '/') {
    std::memcpy(out, name.data, name.size());
    out[name.size()] = '\0';
    return true;
  }
  // A DOS name is at most 79 bytes; cutting a longer one would name another file.
  if (name.size() > kDosNameMax) return FailErrno(f, ENAMETOOLONG);
  if (MapPath(name.view(), out, outSize)) return true;
  int drive = DriveOfWorkingDirectory();
  if (name.size() >= 2 && name[1] == ':') {
    char letter = name[0];
    drive = (letter >= 'a' && letter <= 'z') ? letter - 'a' : letter - 'A';
  }
  if (drive < 0 || drive > 25) return Fail(f, "no such drive");
  if (DriveRoot(drive) != nullptr) return FailErrno(f, ENAMETOOLONG);
  char text[64];
  char letter = static_cast<char>('A' + drive);
  std::snprintf(text, sizeof text, "drive %c: has no folder (DOOR_DRIVE_%c is not set)", letter,
                letter);
  return Fail(f, text);
}

// A refusal of what is not a regular file, naming its kind.
bool FailNotAFile(SharedFile& f, mode_t mode) {
  const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "of an unknown kind";
  char text[64];
  std::snprintf(text, sizeof text, "it is not a regular file (%s)", kind);
  return Fail(f, text);
}

bool FolderOfExists(const char* path) {
  char folder[kHostPathMax];
  std::size_t n = std::strlen(path);
  if (n >= sizeof folder) return false;
  std::memcpy(folder, path, n + 1);
  char* slash = std::strrchr(folder, '/');
  if (!slash) return true;  // the working directory
  if (slash == folder) return true;
  *slash = '\0';
  struct stat st;
  return stat(folder, &st) == 0 && S_ISDIR(st.st_mode);
}

std::int64_t NowMs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool SetLock(SharedFile& f, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // to the end, however far the file grows
  int r;
  do {
    r = fcntl(f.fd, F_OFD_SETLK, &fl);
  } while (r < 0 && errno == EINTR);
  return r == 0;
}

}  // namespace

bool ShareOpen(SharedFile& f, const Str255& name, ShareMode mode) {
  ShareClose(f);
  f.missing = false;
  f.reason.clear();
  char path[kHostPathMax];
  if (!HostPathOf(f, name, path, sizeof path)) return false;
  // The last component is never followed: in a folder others may write, a link put where the
  // file should be would send the caller's line to whatever it names. O_NONBLOCK: a FIFO put
  // there must not hold the open; it is refused below.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  // Appending reads the last byte first (a last line without its end gets one).
  flags |= mode == ShareMode::kRead ? O_RDONLY : (O_RDWR | O_APPEND | O_CREAT);
  int fd;
  do {
    fd = open(path, flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT) {
      bool folderThere = FolderOfExists(path);
      f.missing = folderThere;
      return Fail(f, folderThere ? std::strerror(err) : "its folder does not exist");
    }
    // What is there, for a refusal that names it: a link (ELOOP), a FIFO without a reader
    // (ENXIO); a permission refused keeps the system's words.
    struct stat there;
    if (lstat(path, &there) == 0) {
      if (S_ISLNK(there.st_mode)) return Fail(f, "it is a symbolic link");
      if (!S_ISREG(there.st_mode) && !S_ISDIR(there.st_mode)) return FailNotAFile(f, there.st_mode);
    }
    return FailErrno(f, err);
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    return FailErrno(f, err);
  }
  // Only a regular file holds records: a device would take the caller's bytes, a pipe or a socket
  // would hold the door or lose records; a folder is no file.
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    if (S_ISDIR(st.st_mode)) return FailErrno(f, EISDIR);
    return FailNotAFile(f, st.st_mode);
  }
  // A file without any write bit is read-only for every user, root too (who passes every
  // permission check), as DOS files are.
  if (mode == ShareMode::kAppend && (st.st_mode & 0222) == 0) {
    close(fd);
    return Fail(f, "it is read-only");
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
    int err = errno;
    close(fd);
    return FailErrno(f, err);
  }
  f.fd = fd;
  f.open = true;
  return true;
}

ShareTry ShareTryLock(SharedFile& f, bool exclusive) {
  if (!f.open) {
    FailErrno(f, EBADF);
    return ShareTry::kFailed;
  }
  if (SetLock(f, exclusive ? F_WRLCK : F_RDLCK)) return ShareTry::kLocked;
  int err = errno;
  if (err != EAGAIN && err != EACCES) {
    FailErrno(f, err);
    return ShareTry::kFailed;
  }
  Fail(f, kShareLockBusy);
  return ShareTry::kBusy;
}

int ShareLockWaitMs() {
  return lockWaitMs > 0 ? lockWaitMs : kShareLockWaitMs;
}

bool ShareLock(SharedFile& f, bool exclusive) {
  std::int64_t deadline = NowMs() + ShareLockWaitMs();
  for (;;) {
    ShareTry got = ShareTryLock(f, exclusive);
    if (got != ShareTry::kBusy) return got == ShareTry::kLocked;
    if (NowMs() >= deadline) return false;  // f.reason: another node keeps it locked
    // Another node's record is being written: that takes microseconds.
    struct timespec pause {
      0, 1000000
    };
    nanosleep(&pause, nullptr);
  }
}

void ShareUnlock(SharedFile& f) {
  if (f.open) SetLock(f, F_UNLCK);
}

bool ShareSize(SharedFile& f, std::int64_t& size) {
  struct stat st;
  if (!f.open) return FailErrno(f, EBADF);
  if (fstat(f.fd, &st) != 0) return FailErrno(f, errno);
  size = static_cast<std::int64_t>(st.st_size);
  return true;
}

int ShareReadAt(SharedFile& f, std::int64_t pos, void* buf, int n) {
  if (!f.open) {
    FailErrno(f, EBADF);
    return -1;
  }
  ssize_t r;
  do {
    r = pread(f.fd, buf, static_cast<std::size_t>(n), static_cast<off_t>(pos));
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    FailErrno(f, errno);
    return -1;
  }
  bytesRead += r;
  return static_cast<int>(r);
}

bool ShareAppend(SharedFile& f, const void* bytes, int n) {
  if (!f.open) return FailErrno(f, EBADF);
  struct stat st;
  if (fstat(f.fd, &st) != 0) return FailErrno(f, errno);
  const char* p = static_cast<const char*>(bytes);
  int done = 0;
  while (done < n) {
    ssize_t w = write(f.fd, p + done, static_cast<std::size_t>(n - done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      int err = w < 0 ? errno : ENOSPC;
      // Part of a record is worse than none: every reader would take it for a line.
      if (done > 0 && S_ISREG(st.st_mode)) {
        int r;
        do {
          r = ftruncate(f.fd, st.st_size);
        } while (r < 0 && errno == EINTR);
      }
      return FailErrno(f, err);
    }
    done += static_cast<int>(w);
  }
  return true;
}

void ShareClose(SharedFile& f) {
  if (f.open) close(f.fd);  // also drops the lock
  f.fd = -1;
  f.open = false;
}

void SetShareLockWaitForTest(int ms) {
  lockWaitMs = ms;
}

std::int64_t ShareBytesReadForTest() {
  return bytesRead;
}

}  // namespace quenlow::dos
