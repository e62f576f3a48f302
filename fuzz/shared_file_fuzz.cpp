// The shared file's reading of its last lines, on any file, against a plain splitter: the file's
// last `count` lines (LF ends a line, a CR before it is not part of it, a final line end starts
// no empty line after it), oldest first, each cut to 255 bytes.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quenlow/shared_file.h"

namespace {

constexpr int kMaxCount = 64;

std::string FilePath() {
  static std::string path;
  if (path.empty()) {
    char dir[] = "/tmp/quenlow-shared-fuzz-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    path = std::string(dir) + "/lines.txt";
  }
  return path;
}

std::vector<std::string> LastLines(const std::uint8_t* data, std::size_t size, int count) {
  std::vector<std::string> lines;
  if (size == 0) return lines;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (text.back() == '\n') text.pop_back();
  std::size_t at = 0;
  for (;;) {
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line.substr(0, 255));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  if (lines.size() > static_cast<std::size_t>(count))
    lines.erase(lines.begin(), lines.end() - count);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  int count = 1 + data[0] % kMaxCount;
  ++data;
  --size;
  std::string path = FilePath();
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  close(fd);

  static Str255 got[kMaxCount];
  SharedFileError error;
  int n = SharedFileReadLastLines(Str255(path), got, count, error);
  std::vector<std::string> want = LastLines(data, size, count);
  if (n < 0 || static_cast<std::size_t>(n) != want.size()) std::abort();
  for (int i = 0; i < n; ++i) {
    std::string line = got[i].str();
    const std::string& w = want[static_cast<std::size_t>(i)];
    // A line longer than 255 bytes is cut; whether a CR the cut leaves last is kept or not is
    // not part of the behaviour.
    bool cutCr = w.size() == 255 && w[254] == '\r' && line == w.substr(0, 254);
    if (line != w && !cutCr) std::abort();
  }
  return 0;
}
