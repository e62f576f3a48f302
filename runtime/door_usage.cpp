#include "runtime/door_usage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quenlow {
namespace {

// The command line and the variables every door built on the door layer takes.
constexpr const char kArguments[] =
    "  CONFIG  the configuration file: BBS type (GAP, PCB, SF, RBBS, WC, TRIBBS, WWIV, DOOR32),\n"
    "          drop file directory, two free lines, locked rate; a Linux path (absolute or\n"
    "          relative to the working directory) when such a file exists, else a DOS path\n"
    "  /L      a local logon: asks for a name, no caller\n"
    "  IRQ     a nonstandard interrupt line 0 to 15 for the serial card (0: the standard\n"
    "          one); a word reads as 0, a number outside 0 to 15 is refused\n";
constexpr const char kEnvironment[] =
    "\n"
    "Environment:\n"
    "  DOOR_COM1..DOOR_COM4  the caller's line behind COMn: a serial device, fd:N[,raw],\n"
    "                        stdio, listen:HOST:PORT or connect:HOST:PORT (add ,irq=N); a\n"
    "                        descriptor must be a socket, terminal or pipe the host passed\n"
    "  DOOR_DRIVE_A..Z       the Linux directory of a DOS drive letter (C defaults to /)\n"
    "  DOOR_TEXT             unix or dos: one line-end rule for every text file (default:\n"
    "                        each file's first line end decides); anything else is refused\n"
    "  DOOR_CHARSET          cp437, utf8 or auto: the caller's character set; anything else\n"
    "                        is refused\n"
    "  DOOR_LOG              a file the door appends one line per call event to. Every\n"
    "                        folder on the path, and every symbolic link followed, must\n"
    "                        belong to the door's user or root; a folder that others (group\n"
    "                        or world) can write is accepted only when it is sticky and the\n"
    "                        entry in it (link or file) is the door's user's or root's.\n"
    "  DOOR_SYSOP            a socket path: quenlow-attach PATH shows the sysop's screen (its\n"
    "                        folder the door's user's or root's, not writable by every user,\n"
    "                        sticky or not: the node's folder, or /run/quenlow made by the\n"
    "                        sysop for the door's user)\n"
    "  DOOR_NODES            for a door that uses node messages: the folder its nodes share\n"
    "                        (e.g. /run/quenlow/DOORNAME), in place of the door's own; made\n"
    "                        0700 when missing; the door's user's or root's, not writable by\n"
    "                        every user, sticky or not\n";
// The shell comes last, after the door's own variables.
constexpr const char kShell[] =
    "  COMSPEC, SHELL        the sysop's shell (Alt+D); only descriptors 0 to 2 reach it\n";

bool DeclaresOptions(const DoorProgram& p) {
  return p.options && p.options->name;
}

// The door's own options, one line each, their help lined up after the longest name.
void PrintOptions(const DeclaredOption* options) {
  int width = 0;
  for (const DeclaredOption* o = options; o->name; ++o)
    width = std::max(width, static_cast<int>(std::strlen(o->name)));
  for (const DeclaredOption* o = options; o->name; ++o)
    std::printf("  --%-*s  %s\n", width, o->name, o->help ? o->help : "");
}

void PrintUsage(const DoorProgram& p) {
  std::printf("usage: %s CONFIG [/L | IRQ]%s\n       %s --help | --version\n\n", p.name,
              DeclaresOptions(p) ? " [OPTION...]" : "", p.name);
  if (p.usage && *p.usage) std::printf("%s\n", p.usage);
  std::fputs(kArguments, stdout);
  if (DeclaresOptions(p)) {
    std::fputs("\nOptions (anywhere after CONFIG; --NAME=VALUE gives a value):\n", stdout);
    PrintOptions(p.options);
  }
  std::fputs(kEnvironment, stdout);
  if (p.environment) std::fputs(p.environment, stdout);
  std::fputs(kShell, stdout);
  std::fputs("\nThe door always exits with code 0.", stdout);
  if (p.seeAlso && *p.seeAlso) std::printf(" %s", p.seeAlso);
  std::fputs("\n", stdout);
}

}  // namespace

bool PrintUsageOrVersion(int argc, char** argv, const DoorProgram& program) {
  if (argc < 2) return false;
  if (std::strcmp(argv[1], "--help") == 0) {
    PrintUsage(program);
  } else if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", program.name, program.version);
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}

}  // namespace quenlow
