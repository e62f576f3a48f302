#include "platform/host/dos/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace quenlow::dos {
namespace {

constexpr std::size_t kDosNameMax = 79;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Appends one component to the directory path in out (length len), choosing the directory entry
// that matches it without regard to case when the exact name does not exist.
bool AppendComponent(char* out, std::size_t& len, std::size_t outSize, std::string_view comp) {
  std::size_t dirLen = len;
  bool rootOnly = len == 1 && out[0] == '/';
  std::size_t start = rootOnly ? len : len + 1;
  if (start + comp.size() + 1 > outSize) return false;
  if (!rootOnly) out[len] = '/';
  std::memcpy(out + start, comp.data(), comp.size());
  out[start + comp.size()] = '\0';
  struct stat st;
  if (lstat(out, &st) != 0) {
    char saved = out[dirLen];
    out[dirLen] = '\0';
    int dir = open(out, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    out[dirLen] = saved;
    if (dir >= 0) {
      // Read with getdents64 into a buffer on the stack: opendir's 32 KB buffer on the heap
      // would stay in the door's memory for good.
      alignas(8) char buf[1024];
      bool found = false;
      ssize_t n;
      while (!found && (n = getdents64(dir, buf, sizeof buf)) > 0) {
        for (ssize_t at = 0; at < n && !found;) {
          const auto* e = reinterpret_cast<const dirent64*>(buf + at);
          at += e->d_reclen;
          found = std::strlen(e->d_name) == comp.size() &&
                  strncasecmp(e->d_name, comp.data(), comp.size()) == 0;
          if (found) std::memcpy(out + start, e->d_name, comp.size());
        }
      }
      close(dir);
    }
  }
  len = start + comp.size();
  return true;
}

}  // namespace

const char* DriveRoot(int drive) {
  if (drive < 0 || drive > 25) return nullptr;
  char name[] = "DOOR_DRIVE_?";
  name[11] = static_cast<char>('A' + drive);
  const char* v = std::getenv(name);
  if (v && *v) return v;
  return drive == 2 ? "/" : nullptr;
}

namespace {

// The drive whose root holds the folder cwd (the longest root that does; C: when none).
int DriveOfFolder(const char* cwd) {
  int best = 2;
  std::size_t bestLen = 0;
  for (int d = 0; d < 26; ++d) {
    const char* root = DriveRoot(d);
    if (!root) continue;
    std::size_t n = std::strlen(root);
    while (n > 1 && root[n - 1] == '/') --n;
    bool inside = std::strncmp(cwd, root, n) == 0 && (n == 1 || cwd[n] == '\0' || cwd[n] == '/');
    if (inside && n > bestLen) {
      best = d;
      bestLen = n;
    }
  }
  return best;
}

}  // namespace

// Never inlined: its 4 KB buffer would join the frame of every caller, deepening the stack
// under it (an idle door keeps its deepest stack page in memory for good).
[[gnu::noinline]] int DriveOfWorkingDirectory() {
  char cwd[kHostPathMax];
  if (!getcwd(cwd, sizeof cwd)) return 2;
  return DriveOfFolder(cwd);
}

int DriveOfDosName(std::string_view dosName) {
  if (dosName.size() < 2 || dosName[1] != ':') return DriveOfWorkingDirectory();
  char letter = dosName[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

bool MapPath(std::string_view dosName, char* out, std::size_t outSize) {
  if (dosName.size() > kDosNameMax) dosName = dosName.substr(0, kDosNameMax);
  // The working directory straight into out, where a name relative to it starts: no second 4 KB
  // buffer on the stack for the drive it is on.
  bool haveCwd = getcwd(out, outSize) != nullptr;
  int current = haveCwd ? DriveOfFolder(out) : DriveOfWorkingDirectory();
  int drive = current;
  if (dosName.size() >= 2 && dosName[1] == ':') {
    char letter = dosName[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return false;
    drive = letter - 'A';
    dosName.remove_prefix(2);
  }
  const char* root = DriveRoot(drive);
  if (!root) return false;

  std::size_t rootLen = std::strlen(root);
  while (rootLen > 1 && root[rootLen - 1] == '/') --rootLen;
  if (rootLen + 1 >= outSize) return false;
  std::size_t len;
  if (!dosName.empty() && IsSeparator(dosName[0])) {
    std::memcpy(out, root, rootLen);
    len = rootLen;
  } else if (drive == current) {
    if (!haveCwd) return false;
    len = std::strlen(out);
  } else {
    std::memcpy(out, root, rootLen);
    len = rootLen;
  }
  out[len] = '\0';
  std::size_t floor = (rootLen == 1) ? 1 : rootLen;

  std::size_t i = 0;
  while (i < dosName.size()) {
    while (i < dosName.size() && IsSeparator(dosName[i])) ++i;
    std::size_t j = i;
    while (j < dosName.size() && !IsSeparator(dosName[j])) ++j;
    if (j > i) {
      std::string_view comp = dosName.substr(i, j - i);
      if (comp == ".") {
        // the same directory
      } else if (comp == "..") {
        if (len > floor) {
          while (len > floor && out[len - 1] != '/') --len;
          if (len > floor) --len;
          if (len == 0) len = 1;
          out[len] = '\0';
        }
      } else if (!AppendComponent(out, len, outSize, comp)) {
        return false;
      }
    }
    i = j;
  }
  out[len] = '\0';
  return true;
}

}  // namespace quenlow::dos
