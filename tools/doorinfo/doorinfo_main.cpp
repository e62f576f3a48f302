// doorinfo CONFIG [/L]: the sysop's check of a configuration file and its drop file. It runs the
// door's own configuration and drop-file readers, exactly as start-up does, and prints every
// field of the door information record, the caller's line the door would open (without opening
// it) and the character set it would use. A problem is reported in the door's own words (with its
// BELs; code page 437 shown in UTF-8), and the program ends with exit code 0 either way, as the
// door would.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/core/config.h"
#include "door/core/door_info.h"
#include "door/core/upper_string.h"
#include "door/dropfiles/door32.h"
#include "door/dropfiles/door_info_dump.h"
#include "platform/dos.h"
#include "platform/host/line_charset.h"
#include "platform/host/line_setting.h"
#include "platform/host/terminal_glyphs.h"

namespace {

void WriteOut(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

const char kUsage[] =
    "usage: doorinfo CONFIG [/L]\n"
    "       doorinfo --help | --version\n"
    "\n"
    "Reads the configuration file CONFIG and the drop file it names, as the door does at\n"
    "start-up, and prints every field the door would know, the caller's line it would open\n"
    "(nothing is opened) and the character set it would use, then warnings about the files.\n"
    "With /L the name for the local logon is read from standard input.\n"
    "\n"
    "Environment (as the door reads it):\n"
    "  DOOR_COM1..DOOR_COM4  the caller's line behind COMn\n"
    "  DOOR_DRIVE_A..Z       the Linux directory of a DOS drive letter (C defaults to /)\n"
    "  DOOR_TEXT             unix or dos: one line-end rule for every text file\n"
    "  DOOR_CHARSET          cp437, utf8 or auto: the caller's character set\n"
    "\n"
    "Always exits with code 0. See doorinfo(1), quenlow(1) and the README.\n";

#ifndef QUENLOW_VERSION
#define QUENLOW_VERSION "1.3"
#endif

// Code page 437 as UTF-8, so that the report's square shows as one on the sysop's terminal;
// control bytes (the BELs, CR LF) stay as the door writes them.
std::string Utf8FromCp437(const std::string& bytes) {
  std::string out;
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
      continue;
    }
    char32_t u = host::Cp437Unicode(c);
    if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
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
  std::string out;
  for (int i = 0; i < dos::BareLfFileCount(); ++i) {
    bool asLinux = dos::BareLfFileReadAsLinux(i);
    out += asLinux ? "note: " : "warning: ";
    out += dos::BareLfFileName(i);
    if (asLinux) {
      out += " has bare LF line ends; it was read as a Linux text file.\n";
    } else {
      out +=
          " has bare LF line ends that were read as ordinary characters (DOS text rules: its "
          "first line end is a CR, or DOOR_TEXT=dos is set); DOOR_TEXT=unix reads them as line "
          "ends.\n";
    }
  }
  return out;
}

// Which caller's line the door would open for its port, as the door decides it.
std::string CallerLine() {
  char text[400];
  int com = door.comPort;
  if (com < 1 || com > 4) return "line: none (a local call)\n";
  const host::LineSetting& setting = host::LineSettingOf(com);
  const Str255& error = host::LineSettingError(com);
  if (!error.empty()) {
    std::snprintf(text, sizeof text, "line: COM%d: DOOR_COM%d names nothing usable: %s\n", com, com,
                  error.str().c_str());
    return text;
  }
  if (setting.source != host::LineSource::kNone) {
    host::DescribeLineSetting(com, setting, text, sizeof text);
    return std::string("line: ") + text + " (DOOR_COM" + std::to_string(com) + ")\n";
  }
  if (door32Line.read && com == 1 && Door32NamesDescriptor(door32Line)) {
    host::LineSetting inherited;
    inherited.source = host::LineSource::kFd;
    inherited.fd = door32Line.handle;
    inherited.telnet = door32Line.commType == 2;
    host::DescribeLineSetting(com, inherited, text, sizeof text);
    return std::string("line: ") + text + " (DOOR32.SYS)\n";
  }
  std::snprintf(text, sizeof text, "line: COM%d: no line (DOOR_COM%d is not set)\n", com, com);
  return text;
}

std::string CharsetLine() {
  const char* value = std::getenv("DOOR_CHARSET");
  host::Charset charset;
  if (!host::ParseCharset(value, charset))
    return std::string("charset: DOOR_CHARSET=") + value + " is none of cp437, utf8 and auto\n";
  return std::string("charset: ") + host::CharsetName(charset) + "\n";
}

// What DOOR32.SYS writers are known to get wrong, kept as written by the door.
std::string Door32Warnings() {
  if (!door32Line.read) return "";
  std::string out;
  if (door.minutesLeft > 1440) {
    out += "warning: DOOR32.SYS gives " + std::to_string(door.minutesLeft) +
           " minutes left, more than a day: seconds?\n";
  }
  if (door32Line.commType == 0 && door32Line.rate > 0 &&
      host::LineSettingOf(1).source == host::LineSource::kNone) {
    out += "warning: DOOR32.SYS says comm type 0 (local) with a rate of " +
           std::to_string(door32Line.rate) +
           "; the door takes it as a local call with no caller's line.\n";
  }
  bool remote = door32Line.commType == 1 || door32Line.commType == 2;
  if (remote && !Door32NamesDescriptor(door32Line) &&
      host::LineSettingOf(1).source == host::LineSource::kNone) {
    out += "warning: DOOR32.SYS names no descriptor (handle " + std::to_string(door32Line.handle) +
           ") and DOOR_COM1 is not set: COM1 has no line.\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("doorinfo " QUENLOW_VERSION "\n", stdout);
    return 0;
  }

  dos::SetCommandLine(argc, argv);
  std::string input;
  if (dos::ParamCount() >= 2 && UpperString(dos::ParamStr(2)) == "/L") {
    input = LocalLogonInput();
    dos::SetStdInputForTest(input.c_str());
  }

  // The door's messages go to the local console; here they are taken and written to stdout.
  std::string console;
  dos::CaptureStdOutput(&console);
  door32OpensLine = false;  // told, not opened
  static bool readOk = false;
  int code = dos::RunDosProgram([] {
    ReadConfig();
    readOk = true;
  });
  dos::CaptureStdOutput(nullptr);
  dos::SetStdInputForTest(nullptr);

  WriteOut(Utf8FromCp437(console));
  if (readOk) {
    WriteOut(DumpDoorInfo(door));
    WriteOut(CallerLine());
    WriteOut(CharsetLine());
    WriteOut(Door32Warnings());
  }
  WriteOut(BareLfWarnings());
  return code;
}
