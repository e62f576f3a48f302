#include "notice/usage.h"

#include <cstdio>
#include <cstring>

#ifndef QUENLOW_VERSION
#define QUENLOW_VERSION "1.3"
#endif

const char kQuenlowVersion[] = "quenlow " QUENLOW_VERSION "\n";

const char kQuenlowUsage[] =
    "usage: quenlow CONFIG [/L | IRQ]\n"
    "       quenlow --help | --version\n"
    "\n"
    "A BBS door: reads the BBS's drop file named by the configuration file CONFIG and shows a\n"
    "caller whose modem link is not error-correcting the notice NOEC.CLR or NOEC.BBS from the\n"
    "working directory, then waits for a key.\n"
    "\n"
    "  CONFIG  the configuration file: BBS type (GAP, PCB, SF, RBBS, WC, TRIBBS, WWIV, DOOR32),\n"
    "          drop file directory, two free lines, locked rate\n"
    "  /L      a local logon: asks for a name, no caller\n"
    "  IRQ     a nonstandard interrupt line 1 to 15 for the serial card\n"
    "\n"
    "Environment:\n"
    "  DOOR_COM1..DOOR_COM4  the caller's line behind COMn: a serial device, fd:N[,raw],\n"
    "                        stdio, listen:HOST:PORT or connect:HOST:PORT (add ,irq=N)\n"
    "  DOOR_DRIVE_A..Z       the Linux directory of a DOS drive letter (C defaults to /)\n"
    "  DOOR_TEXT             unix or dos: one line-end rule for every text file (default:\n"
    "                        each file's first line end decides)\n"
    "  DOOR_CHARSET          cp437, utf8 or auto: the caller's character set\n"
    "  DOOR_LOG              a file the door appends one line per call event to\n"
    "  DOOR_SYSOP            a socket path: quenlow-attach PATH shows the sysop's screen\n"
    "  SFPATH                the directory of SFDOORS.DAT (error correction, line 21)\n"
    "  COMSPEC, SHELL        the sysop's shell (Alt+D)\n"
    "\n"
    "The door always exits with code 0. See quenlow(1) and the README.\n";

bool PrintUsageOrVersion(int argc, char** argv) {
  if (argc < 2) return false;
  const char* text = nullptr;
  if (std::strcmp(argv[1], "--help") == 0) text = kQuenlowUsage;
  if (std::strcmp(argv[1], "--version") == 0) text = kQuenlowVersion;
  if (!text) return false;
  std::fputs(text, stdout);
  std::fflush(stdout);
  return true;
}
