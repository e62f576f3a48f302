// Feeds any bytes to the drop-file readers: the first byte picks the format (low three bits)
// and the line-end mode (top bit); the rest becomes the drop file (for PCBoard, split between
// PCBOARD.SYS and USERS). Each reader runs as a whole program; it must return or report, leave
// the flags at 0 or 1, and leave no file open.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/core/door_info.h"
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
    {"TRIBBS.SYS", ReadTribbs},   {"PCBOARD.SYS", ReadPcboard},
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
  static const int freeFd = NextFreeDescriptor();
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

  setenv("DOOR_TEXT", (data[0] & 0x80) ? "unix" : "dos", 1);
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
  if (NextFreeDescriptor() != freeFd) std::abort();  // a file left open
  return 0;
}
