// Feeds any bytes to the DOS text reader: the first byte chooses the order of reads (Text,
// Number, Skipped, end test), the rest is the file. Every read must end, and the results must
// keep the rules' bounds (a line of at most 255 bytes).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static std::string path = [] {
    char name[] = "/tmp/dos-text-fuzz-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data + 1, 1, size - 1, out);
  std::fclose(out);

  setenv("DOOR_TEXT", (data[0] & 0x80) ? "unix" : "dos", 1);
  dos::ResetDosForTest();
  dos::TextFile f;
  dos::TextOpen(f, Str255(path));
  if (dos::IoResult() != 0) return 0;
  unsigned ops = data[0];
  for (int i = 0; i < 64; ++i) {
    switch ((ops >> ((i % 4) * 2)) & 3) {
      case 0:
        if (dos::TextReadLine(f).size() > 255) std::abort();
        break;
      case 1: dos::TextReadNumber(f); break;
      case 2: dos::TextSkipLine(f); break;
      case 3: dos::TextEof(f); break;
    }
    if (i % 7 == 6) dos::IoResult();  // clearing the code lets reads go on
  }
  dos::TextClose(f);
  dos::IoResult();
  // The number grammar on the raw bytes as a text.
  std::int32_t v;
  dos::ParseWholeNumber(std::string_view(reinterpret_cast<const char*>(data), size), v);
  return 0;
}
