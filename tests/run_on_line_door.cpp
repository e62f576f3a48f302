// A door that runs a program on the caller's line (DoorRunOnLine), for the end-to-end tests:
// the program's arguments are the lines of RUNONLINE.TXT in the working directory. It says
// "ready" first and runs the program at the caller's G; after it, at the caller's K, the
// program's exit status; it ends at the caller's Q.
#include <quenlow/door.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxArgs = 16;
char args[kMaxArgs][256];

void Body() {
  const char* argv[kMaxArgs + 1] = {};
  int argc = 0;
  if (std::FILE* f = std::fopen("RUNONLINE.TXT", "r")) {
    while (argc < kMaxArgs && std::fgets(args[argc], sizeof args[argc], f)) {
      args[argc][std::strcspn(args[argc], "\r\n")] = '\0';
      argv[argc] = args[argc];
      ++argc;
    }
    std::fclose(f);
  }
  argv[argc] = nullptr;
  // The caller's G starts the program, and its Q ends the door: the test looks at the line
  // between.
  DoorWriteLn("ready");
  while (GetKey() != 'G') {
  }
  int status = DoorRunOnLine(argv);
  // What the caller's own program sent after the door's had ended is the door's: passed over
  // until the caller's K.
  while (GetKey() != 'K') {
  }
  char text[64];
  std::snprintf(text, sizeof text, "exit status %d, key K", status);
  DoorWriteLn(text);
  while (GetKey() != 'Q') {
  }
}

}  // namespace

int main(int argc, char** argv) {
  return quenlow::RunDoor(argc, argv, {"RunOnLine", "1.0", Body});
}
