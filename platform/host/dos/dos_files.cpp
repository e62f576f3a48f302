// The pending file-error code, opening DOS names, and files of fixed-size records.
#include "platform/host/dos/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/host/dos/dos_path.h"

namespace quenlow::dos {
namespace {
int pendingError = 0;
}

int IoResult() {
  int code = pendingError;
  pendingError = 0;
  return code;
}

int PendingIoError() {
  return pendingError;
}

void SetIoError(int code) {
  if (pendingError == 0) pendingError = code;
}

void CheckIo() {
  if (pendingError) RunError(IoResult());
}

namespace {

OpenFailure lastFailure;

void Fail(OpenTrouble trouble, int code, const char* hostPath, const char* reason) {
  lastFailure = OpenFailure{};
  lastFailure.trouble = trouble;
  lastFailure.hostPath = Str255(hostPath ? hostPath : "");
  lastFailure.reason = Str255(reason);
  SetIoError(code);
}

// The open(2) of a Linux path with the door's checks; failures set the pending code and say why.
// The path is the caller's buffer: the look at its folder cuts it there for a moment instead of
// copying 4 KB onto a stack that is already deep at start-up.
int OpenHostPath(char* path, int flags) {
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int err = errno;
    switch (err) {
      case ENOENT: {
        // DOS tells a missing folder from a missing file.
        char* slash = std::strrchr(path, '/');
        struct stat parent;
        bool folderThere = true;
        if (slash && slash != path) {
          *slash = '\0';
          folderThere = stat(path, &parent) == 0 && S_ISDIR(parent.st_mode);
          *slash = '/';
        }
        Fail(OpenTrouble::kMissing, folderThere ? kFileNotFound : kPathNotFound, path,
             std::strerror(err));
        break;
      }
      case ENOTDIR:
        Fail(OpenTrouble::kMissing, kPathNotFound, path, std::strerror(err));
        break;
      case EACCES:
      case EPERM: {
        // Readable but not writable is what DOS calls read-only; anything else cannot be read.
        bool readable = (flags & O_ACCMODE) != O_RDONLY && access(path, R_OK) == 0;
        Fail(readable ? OpenTrouble::kReadOnly : OpenTrouble::kUnreadable, kAccessDenied, path,
             std::strerror(err));
        break;
      }
      case EISDIR:
        Fail(OpenTrouble::kNotAFile, kAccessDenied, path, "a directory");
        break;
      default:
        Fail(OpenTrouble::kUnreadable, kAccessDenied, path, std::strerror(err));
        break;
    }
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    Fail(OpenTrouble::kUnreadable, kAccessDenied, path, std::strerror(err));
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    // Directories, devices and pipes are not files the door reads; the report says which it is.
    close(fd);
    char why[64];
    if (S_ISDIR(st.st_mode))
      std::snprintf(why, sizeof why, "a directory");
    else
      std::snprintf(why, sizeof why, "not a regular file (%s)", KindOfFile(st.st_mode));
    Fail(OpenTrouble::kNotAFile, kAccessDenied, path, why);
    return -1;
  }
  // A file without any write permission is what DOS calls read-only: it does not open for
  // writing, even for root, who would otherwise pass every permission check.
  if ((flags & O_ACCMODE) != O_RDONLY && (st.st_mode & 0222) == 0) {
    close(fd);
    Fail(OpenTrouble::kReadOnly, kAccessDenied, path, std::strerror(EACCES));
    return -1;
  }
  // Opened without blocking (a FIFO must not hang the door); regular files read as usual.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  lastFailure = OpenFailure{};
  return fd;
}

}  // namespace

const char* KindOfFile(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "of an unknown kind";
}

const OpenFailure& LastOpenFailure() {
  return lastFailure;
}

int OpenDosFile(const Str255& dosName, int flags) {
  char path[kHostPathMax];
  if (dosName.empty()) {
    Fail(OpenTrouble::kMissing, kFileNotFound, "", "no name");
    return -1;
  }
  if (!MapPath(dosName.view(), path, sizeof path)) {
    int drive = DriveOfDosName(dosName.view());
    char why[80];
    if (drive >= 0 && !DriveRoot(drive)) {
      std::snprintf(why, sizeof why, "drive %c: is not mapped: set DOOR_DRIVE_%c", 'A' + drive,
                    'A' + drive);
      Fail(OpenTrouble::kNoDrive, kPathNotFound, "", why);
    } else {
      Fail(OpenTrouble::kMissing, kPathNotFound, "", "the name does not map to a Linux path");
    }
    return -1;
  }
  return OpenHostPath(path, flags);
}

int OpenHostFile(const char* hostPath, int flags) {
  char path[kHostPathMax];
  if (std::strlen(hostPath) >= sizeof path) {
    Fail(OpenTrouble::kMissing, kPathNotFound, hostPath, std::strerror(ENAMETOOLONG));
    return -1;
  }
  std::strcpy(path, hostPath);
  return OpenHostPath(path, flags);
}

void SetFirstTry(const std::string& hostPath) {
  lastFailure.firstTry = Str255(hostPath);
}

void SetFailedPath(const std::string& hostPath) {
  lastFailure.hostPath = Str255(hostPath);
}

void RecordOpen(RecordFile& f, const Str255& dosName, std::uint16_t recordSize) {
  if (f.open) RecordClose(f);
  f = RecordFile{};
  if (PendingIoError()) return;
  int fd = OpenDosFile(dosName, O_RDWR);
  if (fd < 0) return;
  f.fd = fd;
  f.open = true;
  f.recordSize = recordSize;
}

bool RecordRead(RecordFile& f, void* record) {
  if (!f.open) {
    SetIoError(kFileNotOpen);
    return false;
  }
  if (PendingIoError()) return false;
  std::size_t want = f.recordSize;
  std::size_t got = 0;
  auto* out = static_cast<unsigned char*>(record);
  off_t at = static_cast<off_t>(f.position) * f.recordSize;
  while (got < want) {
    ssize_t n = pread(f.fd, out + got, want - got, at + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < want) {
    SetIoError(kDiskReadError);
    return false;
  }
  ++f.position;
  return true;
}

void RecordSeek(RecordFile& f, std::int32_t n) {
  if (!f.open) {
    SetIoError(kFileNotOpen);
    return;
  }
  if (PendingIoError()) return;
  if (n < 0) {
    SetIoError(kDiskReadError);
    return;
  }
  f.position = n;
}

void RecordClose(RecordFile& f) {
  if (!f.open) {
    SetIoError(kFileNotOpen);
    return;
  }
  close(f.fd);
  f.fd = -1;
  f.open = false;
}

void ResetFileErrorForTest() {
  pendingError = 0;
  lastFailure = OpenFailure{};
}

}  // namespace quenlow::dos
