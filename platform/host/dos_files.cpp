// The pending file-error code, opening DOS names, and files of fixed-size records.
#include "platform/host/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos.h"
#include "platform/host/dos_path.h"

namespace dos {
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

int OpenDosFile(const Str255& dosName, int flags) {
  char path[kHostPathMax];
  if (dosName.empty()) {
    SetIoError(kFileNotFound);
    return -1;
  }
  if (!MapPath(dosName.view(), path, sizeof path)) {
    SetIoError(kPathNotFound);
    return -1;
  }
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    switch (errno) {
      case ENOENT: {
        // DOS tells a missing folder from a missing file.
        char* slash = std::strrchr(path, '/');
        struct stat parent;
        bool folderThere = true;
        if (slash && slash != path) {
          *slash = '\0';
          folderThere = stat(path, &parent) == 0 && S_ISDIR(parent.st_mode);
        }
        SetIoError(folderThere ? kFileNotFound : kPathNotFound);
        break;
      }
      case ENOTDIR:
        SetIoError(kPathNotFound);
        break;
      default:
        SetIoError(kAccessDenied);
        break;
    }
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Directories, devices and pipes are not files the door reads.
    close(fd);
    SetIoError(S_ISDIR(st.st_mode) ? kAccessDenied : kFileNotFound);
    return -1;
  }
  // A file without any write permission is what DOS calls read-only: it does not open for
  // writing, even for root, who would otherwise pass every permission check.
  if ((flags & O_ACCMODE) != O_RDONLY && (st.st_mode & 0222) == 0) {
    close(fd);
    SetIoError(kAccessDenied);
    return -1;
  }
  // Opened without blocking (a FIFO must not hang the door); regular files read as usual.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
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
}

}  // namespace dos
