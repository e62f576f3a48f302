// A folder's owner and mode, as the attach socket's two ends check them.
#include "platform/host/process/folder_trust.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

void FolderOfPath(const char* path, char* out, std::size_t outSize) {
  std::size_t end = std::strlen(path);
  while (end > 1 && path[end - 1] == '/') --end;  // "dir/": the entry is dir
  std::size_t slash = end;
  while (slash > 0 && path[slash - 1] != '/') --slash;  // the start of the entry's name
  std::size_t len = slash;
  while (len > 1 && path[len - 1] == '/') --len;  // "/a//b": the folder is "/a"; "/b": "/"
  if (len == 0) {
    std::snprintf(out, outSize, ".");
    return;
  }
  std::snprintf(out, outSize, "%.*s", static_cast<int>(len), path);
}

bool FolderIsSafe(const char* folder, uid_t owner, char* why, std::size_t whySize) {
  struct stat st {};
  if (stat(folder, &st) != 0) {
    std::snprintf(why, whySize, "the folder %s: %s", folder, std::strerror(errno));
    return false;
  }
  if (st.st_uid != owner && st.st_uid != 0) {
    std::snprintf(why, whySize, "the folder %s belongs to uid %ld, not to uid %ld or root", folder,
                  static_cast<long>(st.st_uid), static_cast<long>(owner));
    return false;
  }
  if ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX)) {
    std::snprintf(why, whySize, "the folder %s is writable by every user and not sticky", folder);
    return false;
  }
  return true;
}

}  // namespace host
