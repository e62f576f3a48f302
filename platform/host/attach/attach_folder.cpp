// The attach socket's folder, as both ends check it.
#include "platform/host/attach/attach_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quenlow::host {

bool AttachFolderIsSafe(const char* folder, uid_t owner, bool otherUsers, char* why,
                        std::size_t whySize) {
  struct stat st {};
  if (stat(folder, &st) != 0) {
    std::snprintf(why, whySize, "the folder %s: %s", folder, std::strerror(errno));
    return false;
  }
  if (otherUsers) {
    if (st.st_uid != owner) {
      std::snprintf(why, whySize,
                    "the folder %s belongs to uid %ld, not to the socket's owner (uid %ld): root "
                    "attaches to another user's door only in a folder of that user's",
                    folder, static_cast<long>(st.st_uid), static_cast<long>(owner));
      return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
      std::snprintf(why, whySize,
                    "the folder %s is writable by users other than its owner (uid %ld): root "
                    "attaches to another user's door only in a folder nobody else can write",
                    folder, static_cast<long>(owner));
      return false;
    }
    return true;
  }
  if (st.st_uid != owner && st.st_uid != 0) {
    std::snprintf(why, whySize, "the folder %s belongs to uid %ld, not to uid %ld or root; %s",
                  folder, static_cast<long>(st.st_uid), static_cast<long>(owner), kAttachFolderFix);
    return false;
  }
  if (st.st_mode & S_IWOTH) {
    std::snprintf(why, whySize, "the folder %s is writable by every user%s; %s", folder,
                  (st.st_mode & S_ISVTX) ? " (sticky or not, anyone may take the path first)"
                                         : " and not sticky",
                  kAttachFolderFix);
    return false;
  }
  return true;
}

}  // namespace quenlow::host
