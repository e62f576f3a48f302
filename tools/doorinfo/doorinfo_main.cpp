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

#include "door/core/door_info.h"
#include "door/core/upper_string.h"
#include "door/dropfiles/door32.h"
#include "door/dropfiles/door_info_dump.h"
#include "door/startup/config.h"
#include "door/startup/missing_line.h"
#include "notice/notice_decision.h"
#include "platform/dos.h"
#include "platform/host/dos/dos_files.h"
#include "platform/host/dos/dos_path.h"
#include "platform/host/line/cp437_glyphs.h"
#include "platform/host/line/line_charset.h"
#include "platform/host/line/line_setting.h"
#include "platform/host/line/lines.h"
#include "platform/host/process/machine_start.h"
#include "platform/host/process/write_all.h"

namespace {

void WriteOut(const std::string& bytes) {
  host::WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

const char kUsage[] =
    "usage: doorinfo CONFIG [/L]\n"
    "       doorinfo --help | --version\n"
    "\n"
    "Reads the configuration file CONFIG and the drop file it names, as the door does at\n"
    "start-up, and prints every field the door would know, the caller's line it would open\n"
    "(nothing is opened), the character set and line-end rule it would use and the notice's\n"
    "decision (SFPATH, SFDOORS.DAT line 21, what the caller is shown), then the door's\n"
    "refusal of a DOOR_CHARSET or DOOR_TEXT it does not know and of a remote caller on a\n"
    "port with no line, and notes and warnings about the files.\n"
    "With /L the name for the local logon is read from standard input.\n"
    "\n"
    "Environment (as the door reads it):\n"
    "  DOOR_COM1..DOOR_COM4  the caller's line behind COMn\n"
    "  DOOR_DRIVE_A..Z       the Linux directory of a DOS drive letter (C defaults to /)\n"
    "  DOOR_TEXT             unix or dos: one line-end rule for every text file\n"
    "  DOOR_CHARSET          cp437, utf8 or auto: the caller's character set\n"
    "  SFPATH                the directory of SFDOORS.DAT (error correction, line 21)\n"
    "\n"
    "Always exits with code 0. See doorinfo(1), quenlow(1) and the README.\n";

#ifndef QUENLOW_VERSION
#define QUENLOW_VERSION "1.3"
#endif

void AppendGlyph(std::string& out, unsigned char c) {
  const host::Glyph& g = host::Cp437Glyph(c);
  out.append(g.bytes, g.size);
}

void AppendEscape(std::string& out, unsigned char c) {
  char esc[5];
  std::snprintf(esc, sizeof esc, "\\x%02X", c);
  out += esc;
}

// Text from outside the program (settings, file names, what files hold) as the door writes it
// on standard error: code page 437 as UTF-8 and every control byte as \xNN, so that nothing in
// it can steer the sysop's terminal.
std::string SafeText(std::string_view text) {
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F)
      AppendEscape(out, c);
    else
      AppendGlyph(out, c);
  }
  return out;
}

// The door's console output in UTF-8, so that the report's square shows as one on the sysop's
// terminal. The door's own control bytes stay as it writes them (the BELs that start a report,
// CR LF); any other control byte came with a name or a value and is escaped as in SafeText.
std::string ConsoleText(const std::string& bytes) {
  std::string out;
  bool lineStart = true;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    bool own = c == '\n' || (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ||
               (c == '\a' && lineStart);
    if (own)
      out += static_cast<char>(c);
    else if (c < 0x20 || c == 0x7F)
      AppendEscape(out, c);
    else
      AppendGlyph(out, c);
    lineStart = c == '\n' || (lineStart && c == '\a');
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
    out += SafeText(dos::BareLfFileName(i));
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
    std::snprintf(text, sizeof text, "COM%d: DOOR_COM%d names nothing usable: ", com, com);
    return "line: " + std::string(text) + SafeText(error.view()) + "\n";
  }
  if (setting.source != host::LineSource::kNone) {
    host::DescribeLineSetting(com, setting, text, sizeof text);
    return "line: " + SafeText(text) + " (DOOR_COM" + std::to_string(com) + ")\n";
  }
  if (door32Line.read && com == 1 && Door32NamesDescriptor(door32Line)) {
    host::LineSetting inherited;
    inherited.source = host::LineSource::kFd;
    inherited.fd = door32Line.handle;
    inherited.telnet = door32Line.commType == 2;
    host::DescribeLineSetting(com, inherited, text, sizeof text);
    return "line: " + SafeText(text) + " (DOOR32.SYS)\n";
  }
  std::snprintf(text, sizeof text, "line: COM%d: no line (DOOR_COM%d is not set)\n", com, com);
  return text;
}

std::string CharsetLine() {
  const char* value = std::getenv("DOOR_CHARSET");
  host::Charset charset;
  if (!host::ParseCharset(value, charset))
    return "charset: DOOR_CHARSET=" + SafeText(value) + " is none of cp437, utf8 and auto\n";
  return std::string("charset: ") + host::CharsetName(charset) + "\n";
}

// The line-end rule for every text file (DOOR_TEXT), as the door reads it.
std::string TextRuleLine() {
  const char* value = std::getenv("DOOR_TEXT");
  dos::LineEnds rule;
  if (!dos::ParseTextRule(value, rule))
    return "text: DOOR_TEXT=" + SafeText(value) + " is none of dos and unix\n";
  if (rule == dos::LineEnds::kDos) return "text: dos\n";
  if (rule == dos::LineEnds::kUnix) return "text: unix\n";
  return "text: each file's first line end decides\n";
}

// What DOOR32.SYS writers are known to get wrong, kept as written by the door. refused: the door
// refuses the call at start-up, which names a missing descriptor itself.
std::string Door32Warnings(bool refused) {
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
  if (remote && !refused && !Door32NamesDescriptor(door32Line) &&
      host::LineSettingOf(1).source == host::LineSource::kNone) {
    out += "warning: DOOR32.SYS names no descriptor (handle " + std::to_string(door32Line.handle) +
           ") and DOOR_COM1 is not set: COM1 has no line.\n";
  }
  return out;
}

// The Linux path a DOS name maps to, for the sysop to look at.
std::string LinuxPathOf(const Str255& dosName) {
  char path[dos::kHostPathMax];
  if (!dos::MapPath(dosName.view(), path, sizeof path)) return "its drive is not mapped";
  return SafeText(path);
}

const char* ChoiceText(const NoticeDecision& d) {
  switch (d.reason) {
    case NoticeReason::kNoFile:
      return "none (no SFDOORS.DAT: nobody is shown the notice)";
    case NoticeReason::kErrorCorrecting:
      return "none (line 21 is TRUE: an error-correcting link)";
    case NoticeReason::kLocalPort:
      return "none (comPort 0: a local logon or a local call)";
    case NoticeReason::kLocalRate:
      return "none (baudRate 0: a local call)";
    case NoticeReason::kNotCorrecting:
      return d.choice == NoticeChoice::kColour
                 ? "colour (NOEC.CLR, then <ENTER>: line 21 is not TRUE, an ANSI caller)"
                 : "plain (NOEC.BBS, then <ENTER>: line 21 is not TRUE, a caller without ANSI)";
  }
  return "";
}

// The notice program's decision, made by the notice's own code, beside the drop file's own
// error-correction field, which the notice does not read.
std::string NoticeLines(const NoticeDecision& d) {
  std::string out;
  out += "notice SFPATH: " + (d.sfpathSet ? QuoteText(d.sfpath.view()) : "not set") + "\n";
  out += "notice file: " + QuoteText(d.fileName.view());
  if (d.openError == 0) {
    out += " (" + LinuxPathOf(d.fileName) + ")\n";
  } else {
    // The problem names the Linux path tried.
    char why[600];
    NoticeOpenProblem(d.openError, d.openFailure, why, sizeof why);
    out += ": " + SafeText(why) + "\n";
  }
  if (d.openError == 0) {
    if (d.lines >= 21)
      out += "notice line 21: " + QuoteText(d.line21.view()) + "\n";
    else
      out += "notice line 21: none (the file has " + std::to_string(d.lines) + " lines)\n";
  }
  out += std::string("notice: ") + ChoiceText(d) + "\n";
  out += "notice uses: line 21 of SFDOORS.DAT, not the drop file's errorCorrected (" +
         std::to_string(door.errorCorrected) + ")\n";
  return out;
}

std::string NoticeWarnings(const NoticeDecision& d) {
  std::string out;
  char text[1200];
  if (NoticeSetupProblem(d, text, sizeof text)) out += "warning: " + SafeText(text) + "\n";
  if (d.choice != NoticeChoice::kNone) {
    const char* file = NoticeFileName(d.choice);
    int error = 0;
    dos::OpenFailure why;
    dos::RunDosProgram([&] {
      dos::TextFile f;
      dos::TextOpen(f, file);
      error = dos::IoResult();
      why = dos::LastOpenFailure();
      if (error == 0) dos::TextClose(f);
      dos::IoResult();
    });
    if (error != 0) {
      NoticeFileProblem(file, error, why, dos::GetCurrentDir(), text, sizeof text);
      // doorinfo looks where it runs: the door's directory when the sysop runs it there.
      out += "warning: " + SafeText(text) + "\n";
    }
  }
  bool remote = door.comPort != 0 && door.baudRate != 0;
  if (d.openError == 0 && remote) {
    bool line21Says = d.line21 == "TRUE";
    if (door.errorCorrected && !line21Says)
      out +=
          "note: the drop file says the link is error-correcting, but line 21 of SFDOORS.DAT "
          "is not TRUE: the caller is shown the notice.\n";
    if (!door.errorCorrected && line21Says)
      out +=
          "note: the drop file says the link is not error-correcting, but line 21 of "
          "SFDOORS.DAT is TRUE: the caller is not shown the notice.\n";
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

  host::StartMachine();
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

  WriteOut(ConsoleText(console));
  if (readOk) {
    static NoticeDecision notice;
    dos::RunDosProgram([] { notice = DecideNoticeInDetail(); });
    WriteOut(DumpDoorInfo(door));
    WriteOut(CallerLine());
    WriteOut(CharsetLine());
    WriteOut(TextRuleLine());
    WriteOut(NoticeLines(notice));
    // The door's own refusal of a DOOR_CHARSET or DOOR_TEXT it does not know.
    host::Charset charset;
    Str255 textRefusal;
    if (!host::TextSettingsFromEnvironment(charset, textRefusal))
      WriteOut("warning: the door does not start: " + SafeText(textRefusal.view()) + "\n");
    // The door's own refusal of a remote caller whose port would have no line.
    Str255 refusal;
    bool refused = MissingLineReport(ComLineExpected, refusal);
    if (refused) WriteOut("warning: the door does not start: " + SafeText(refusal.view()) + "\n");
    WriteOut(Door32Warnings(refused));
    WriteOut(NoticeWarnings(notice));
  }
  WriteOut(BareLfWarnings());
  return code;
}
