// Feeds any bytes to the drop-file readers: the first byte picks the format (low three bits)
// and the line-end rule (top two bits: DOS, Linux, or each file's first line end); the rest
// becomes the drop file (for PCBoard, split between PCBOARD.SYS and USERS). Each reader runs as
// a whole program; it must return or report, leave the flags at 0 or 1, and leave no file open.
// DOOR32.SYS is read without opening the descriptor it names.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/core/door_info.h"
#include "door/dropfiles/door32.h"
#include "door/dropfiles/dropfiles.h"
#include "platform/dos.h"

namespace {

struct Format {
  const char* file;
  void (*reader)();
};
const Format kFormats[] = {
    {"DOOR.SYS", ReadDoorSys},    {"DORINFO1.DEF", ReadDorinfo}, {"CALLINFO.BBS", ReadCallinfo},
    {"SFDOORS.DAT", ReadSfdoors}, {"PCBOARD.SYS", ReadPcboard},  {"CHAIN.TXT", ReadChainTxt},
    {"TRIBBS.SYS", ReadTribbs},   {"DOOR32.SYS", ReadDoor32},
};

const std::string& Folder() {
  static std::string dir = [] {
    char name[] = "/tmp/dropfile-fuzz-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    return std::string(name);
  }();
  return dir;
}

void WriteFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::string path = Folder() + "/" + name;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) std::abort();
  std::fwrite(data, 1, size, out);
  std::fclose(out);
}

void RemoveFiles() {
  for (const Format& f : kFormats) unlink((Folder() + "/" + f.file).c_str());
  unlink((Folder() + "/USERS").c_str());
}

int NextFreeDescriptor() {
  int fd = dup(0);
  if (fd >= 0) close(fd);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Taken afresh for each input: libFuzzer itself opens and closes files between inputs (and its
  // RSS thread reads /proc at any moment: run with -rss_limit_mb=0 for an exact count).
  const int freeFd = NextFreeDescriptor();
  const Format& format = kFormats[data[0] & 7];
  const std::uint8_t* body = data + 1;
  std::size_t bodySize = size - 1;

  RemoveFiles();
  if (format.reader == ReadPcboard) {
    // Around the 128-byte call record, so short and long ones are both tried.
    std::size_t split = 120 + ((data[0] >> 3) & 15);
    if (split > bodySize) split = bodySize;
    WriteFile("PCBOARD.SYS", body, split);
    WriteFile("USERS", body + split, bodySize - split);
  } else {
    WriteFile(format.file, body, bodySize);
  }

  switch (data[0] >> 6) {
    case 0:
      setenv("DOOR_TEXT", "dos", 1);
      break;
    case 1:
      setenv("DOOR_TEXT", "unix", 1);
      break;
    default:
      unsetenv("DOOR_TEXT");  // the first line end decides
  }
  door32OpensLine = false;
  dos::ResetDosForTest();
  ResetDoorInfo();
  std::string dosFolder = "C:";
  for (char c : Folder()) dosFolder.push_back(c == '/' ? '\\' : c);
  door.dropPath = Str255(dosFolder + "\\");

  static std::string console;
  console.clear();
  dos::CaptureStdOutput(&console);
  static bool returned;
  returned = false;
  static void (*reader)();
  reader = format.reader;
  int code = dos::RunDosProgram([] {
    reader();
    returned = true;
  });
  dos::CaptureStdOutput(nullptr);

  if (code != 0) std::abort();
  if (returned && !console.empty()) std::abort();
  if (!returned && console.rfind("\a\a\xFE ERROR", 0) != 0) std::abort();
  if (door.ansiGraphics > 1 || door.errorCorrected > 1) std::abort();
  if (int now = NextFreeDescriptor(); now != freeFd) {  // a file left open, or one closed
    std::fprintf(stderr, "lowest free descriptor %d before the reader, %d after\n", freeFd, now);
    std::abort();
  }
  if (reader == ReadDoor32 && returned && door.comPort != 0 && door.comPort != 1) std::abort();
  return 0;
}
