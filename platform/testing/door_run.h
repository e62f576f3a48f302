// Running a piece of the door as a whole DOS program in a test: the program end (with its exit
// hook) is caught, and what went to the local console is kept.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/dos.h"
#include "platform/testing/test_support_layer.h"

namespace quenlow::testing_support {

struct DoorRun {
  int exitCode = -1;
  bool returned = false;  // the body came back instead of ending the program
  int exitHookRuns = 0;   // how often the exit hook installed before the body ran
  std::string console;    // every byte written to standard output
};

inline int& ExitHookRuns() {
  static int runs = 0;
  return runs;
}
inline void CountingExitHook() {
  ++ExitHookRuns();
}

// Runs body inside dos::RunDosProgram with a counting exit hook installed.
template <class F>
DoorRun RunAsDoor(F&& body) {
  DoorRun run;
  ExitHookRuns() = 0;
  dos::CaptureStdOutput(&run.console);
  run.exitCode = dos::RunDosProgram([&] {
    dos::SetExitProc(CountingExitHook);
    std::forward<F>(body)();
    run.returned = true;
  });
  dos::CaptureStdOutput(nullptr);
  run.exitHookRuns = ExitHookRuns();
  return run;
}

// The DOS name of a Linux folder on drive C, ending in a backslash, as a drop path in a
// configuration file would be written. Drive C is / unless DOOR_DRIVE_C names another Linux
// folder, and then the folder must lie in it (a folder elsewhere is reported and the test ends).
inline std::string DosFolder(const std::string& linuxDir) {
  const char* c = std::getenv("DOOR_DRIVE_C");
  std::string root = c && *c ? c : "/";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string rest = linuxDir;
  if (root != "/") {
    if (linuxDir != root && linuxDir.compare(0, root.size() + 1, root + "/") != 0) {
      std::fprintf(stderr, "test support: %s is not on drive C (DOOR_DRIVE_C=%s)\n",
                   linuxDir.c_str(), root.c_str());
      std::abort();
    }
    rest = linuxDir.substr(root.size());
  }
  std::string s = "C:";
  for (char ch : rest) s.push_back(ch == '/' ? '\\' : ch);
  if (s.back() != '\\') s.push_back('\\');
  return s;
}

}  // namespace quenlow::testing_support
namespace testing_support = quenlow::testing_support;
