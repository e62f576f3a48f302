// The door program's entry point: everything a door's main does around the door's own code.
//
//   int main(int argc, char** argv) { return quenlow::RunDoor(argc, argv, {"Wall", "1.0", Wall}); }
#pragma once

// What follows is the kit library's exported interface (its internals are hidden).
#pragma GCC visibility push(default)

namespace quenlow {

// One of a door's own options: `--NAME` or `--NAME=VALUE`, anywhere after CONFIG.
struct DeclaredOption {
  const char* name;  // without the dashes ("easy" for --easy); null ends a list
  const char* help;  // its one line in --help, without a line end
};

// The texts the kit itself shows a caller, each replaceable by the door (a translation, its own
// wording). A null or empty text keeps the kit's own; a text is copied at start-up and cut at
// 255 bytes (the chat title at 78).
struct DoorTexts {
  // Ends the call when the caller's time is used up.
  const char* timeUp = "Sorry, your time has expired!";
  // Ends the call after about three minutes without a key.
  const char* inactivity = "Keyboard input time has expired!";
  // Shown to the caller while the sysop is in a shell (Alt+D).
  const char* sysopShell = "Your sysop has dropped to DOS.....";
  // The title in the split-screen chat's frame, between [ and ].
  const char* chatTitle = " Chat Mode ";
  // A caller without ANSI: the line when chat begins.
  const char* chatEntered = "Chat mode entered..........";
  // A caller without ANSI: the line when chat ends.
  const char* chatEnded = "Chat mode ended..........";
  // DoorPageFile's prompt at the end of each page (its keys stay S, N and Enter).
  const char* pagePrompt = "<S>top, <N>onstop, <ENTER> to continue";
  // DoorMenuChoose's prompt for a caller without ANSI, after the numbered list.
  const char* menuPrompt = "Your choice (Enter to leave): ";
};

// A door program: its name and version, its own code, and what its --help adds.
struct DoorProgram {
  const char* name;     // the door's name: --help, --version, the status bar's doorName
  const char* version;  // its version, printed by --version
  void (*body)();       // the door's own code; runs after DoorInit, returns or ends the call
  // Extra lines for --help after the usage lines (what the door does; its options are listed
  // from options below), each ending in a line end; may be null.
  const char* usage = nullptr;
  // The status bar's title from the start; null: name; "": none until the body sets doorName.
  const char* title = nullptr;
  // Lines for --help's list of environment variables (the door's own, before the shell's), each
  // ending in a line end; may be null.
  const char* environment = nullptr;
  // Ends --help's last line, where to read more ("See wall(6)."), may be null.
  const char* seeAlso = nullptr;
  // The door's own options, a list ended by an entry whose name is null; may be null. Shown in
  // --help; any other --NAME after CONFIG is refused at start-up. With none declared, every
  // parameter after CONFIG is the door layer's, as it was typed.
  const DeclaredOption* options = nullptr;
  // The texts the kit shows the caller; each left out keeps the kit's own.
  DoorTexts texts = {};
  // Node messages (quenlow/nodes.h): the folder the door's nodes share (DOOR_NODES, when set,
  // wins); null: none, no socket.
  const char* nodesFolder = nullptr;
};

// Everything a door's main does: --help/--version, the call log, signals, the terminal and
// its exec hooks, the caller's lines from the environment, the command-line IRQ, DoorInit, the
// body, DoorExit; returns the exit code for main to return. Start-up problems are reported
// (console, standard error when headless, call log) and end the door with exit code 0.
int RunDoor(int argc, char** argv, const DoorProgram& program);
// The same with the name taken from argv[0] (its last path part) and version "0".
int RunDoor(int argc, char** argv, void (*body)());

// True when the command line gave the declared option NAME ("easy" or "--easy"), bare or with
// a value; false before RunDoor has read the command line.
bool DoorOption(const char* name);
// The value of the last --NAME=VALUE given ("" for --NAME=); null when NAME was given bare or
// not at all. Valid until the program ends.
const char* DoorOptionValue(const char* name);

}  // namespace quenlow

#pragma GCC visibility pop
