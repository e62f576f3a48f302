// doorinfo CONFIG [/L]: the sysop's check of a configuration file and its drop file. It runs the
// door's own configuration and drop-file readers, exactly as start-up does, and prints every
// field of the door information record. A problem is reported in the door's own words (with its
// BELs and FEh byte), and the program ends with exit code 0 either way, as the door would.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/core/config.h"
#include "door/core/door_info.h"
#include "door/dropfiles/door_info_dump.h"
#include "door/dropfiles/file_helpers.h"
#include "platform/dos.h"

namespace {

void WriteOut(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

bool WantsHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) return true;
  return false;
}

// The local logon asks for a name on the console. Here the answer comes from standard input:
// lines up to the first one that is not empty (the door asks again after an empty one), or to
// the end of the input, which the door reports as no name entered.
std::string LocalLogonInput() {
  if (isatty(STDIN_FILENO)) std::fputs("doorinfo: name for the local logon: ", stderr);
  std::string input;
  char line[1024];
  while (input.size() < 64 * 1024 && std::fgets(line, sizeof line, stdin)) {
    std::size_t n = std::strcspn(line, "\r\n");
    bool ended = line[n] != '\0';
    input.append(line, n);
    if (ended) {
      input += '\r';
      if (n > 0) break;
    }
  }
  return input;
}

std::string BareLfWarnings() {
  const char* mode = std::getenv("DOOR_TEXT");
  bool unixText = mode && std::strcmp(mode, "unix") == 0;
  std::string out;
  for (int i = 0; i < dos::BareLfFileCount(); ++i) {
    out += "warning: ";
    out += dos::BareLfFileName(i);
    if (unixText) {
      out +=
          " has bare LF line ends; DOOR_TEXT=unix is set, so it was read as a Linux text "
          "file.\n";
    } else {
      out +=
          " has bare LF line ends, which DOS text rules do not take as line ends; "
          "DOOR_TEXT=unix reads it as a Linux text file.\n";
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::printf(
        "usage: doorinfo CONFIG [/L]\n"
        "Reads the configuration file CONFIG and the drop file it names, as the door does at\n"
        "start-up, and prints every field the door would know. With /L the name for the local\n"
        "logon is read from standard input. Set DOOR_TEXT=unix to read drop files with LF line\n"
        "ends as Linux text files.\n");
    return 0;
  }

  dos::SetCommandLine(argc, argv);
  std::string input;
  if (dos::ParamCount() >= 2 && UpperString(dos::ParamStr(2)) == "/L") {
    input = LocalLogonInput();
    dos::SetStdInputForTest(input.c_str());
  }

  // The door's messages go to the local console; here they are taken and written to stdout
  // byte for byte.
  std::string console;
  dos::CaptureStdOutput(&console);
  static bool readOk = false;
  int code = dos::RunDosProgram([] {
    ReadConfig();
    readOk = true;
  });
  dos::CaptureStdOutput(nullptr);
  dos::SetStdInputForTest(nullptr);

  WriteOut(console);
  if (readOk) WriteOut(DumpDoorInfo(door));
  WriteOut(BareLfWarnings());
  return code;
}
