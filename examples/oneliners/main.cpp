// oneliners: a one-liner wall door.
#include <quenlow/door.h>

#include "wall.h"

// RunDoor gets the command line and OneLinerWall as the body to run; what it returns becomes the
// exit code.
int main(int argc, char** argv) {
  return quenlow::RunDoor(
      argc, argv,
      {.name = "oneliners",
       .version = "1.0",
       .body = OneLinerWall,
       .usage = "Shows the last ten one-liners of ONELINER.TXT in the working directory,\n"
                "which every node shares, and lets the caller add one.\n",
       .title = "One-Liner Wall"});
}
