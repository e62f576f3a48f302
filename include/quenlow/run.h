// The door program's entry point: everything a door's main does around the door's own code.
//
//   int main(int argc, char** argv) { return quenlow::RunDoor(argc, argv, {"Wall", "1.0", Wall}); }
#pragma once

// What follows is the kit library's exported interface (its internals are hidden).
#pragma GCC visibility push(default)

namespace quenlow {

// A door program: its name and version, its own code, and what its --help adds.
struct DoorProgram {
  const char* name;     // the door's name: --help, --version, the status bar's doorName
  const char* version;  // its version, printed by --version
  void (*body)();       // the door's own code; runs after DoorInit, returns or ends the call
  // Extra lines for --help after the usage lines (what the door does, its own options), each
  // ending in a line end; may be null.
  const char* usage = nullptr;
  // The status bar's title from the start; null: name; "": none until the body sets doorName.
  const char* title = nullptr;
  // Lines for --help's list of environment variables (the door's own, before the shell's), each
  // ending in a line end; may be null.
  const char* environment = nullptr;
  // Ends --help's last line, where to read more ("See wall(6)."), may be null.
  const char* seeAlso = nullptr;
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

}  // namespace quenlow

#pragma GCC visibility pop
