// quenlow-attach PATH: watch and drive a door that runs without a terminal of the sysop's.
#include <cstdio>
#include <cstring>

#include "tools/quenlow-attach/attach_client.h"

#ifndef QUENLOW_VERSION
// A build may define its own value, but it must be a string literal: main joins it to the
// program's name at compile time.
#define QUENLOW_VERSION "1.3"
#endif

namespace {

const char kUsage[] =
    "usage: quenlow-attach PATH\n"
    "       quenlow-attach --help | --version\n"
    "\n"
    "Shows the local screen of a door started with DOOR_SYSOP=PATH on this terminal, with its\n"
    "status bar, and sends this terminal's keys to it as the sysop's: F6/F7 time, F9 ends the\n"
    "door, F10 chat, Home the key help (Alt+D, the shell, is not offered here).\n"
    "Ctrl-] detaches; the door goes on, and attaching again shows its screen as it stands.\n"
    "Only a socket of your own (any user's for root), in a folder no other user can change\n"
    "and not writable by every user (sticky or not: use the node's folder, or /run/quenlow),\n"
    "with a program of the socket's owner listening, is attached; root attaches to another\n"
    "user's socket only in a folder that user owns and nobody else can write. The door's\n"
    "screen is drawn here from its characters and colours: nothing from the socket reaches\n"
    "this terminal as a control sequence, and a program that sends anything but screens is\n"
    "disconnected.\n"
    "\n"
    "Exit code 0 after a detach or the door's end; 1 when the door cannot be attached, the\n"
    "attach is refused, or the socket sends something that is not a screen.\n";

}  // namespace

// The options count only as the sole argument: "--help x" makes argc 3 and ends in the usage
// error. A socket file really named --help can be given as ./--help.
int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("quenlow-attach " QUENLOW_VERSION);
    return 0;
  }
  // The count is tested first, so argv[1] is read only when it exists; an empty path stops here,
  // before the terminal or a socket is touched.
  if (argc != 2 || argv[1][0] == '\0') {
    std::fputs(kUsage, stderr);
    return 1;
  }
  // After a stop signal RunAttach restores the terminal and raises the signal again with its
  // default action, so the process normally dies there instead of returning a code.
  return attach::RunAttach(argv[1]);
}
