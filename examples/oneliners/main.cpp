// oneliners: a one-liner wall door.
#include <quenlow/door.h>

#include "wall.h"

int main(int argc, char** argv) {
  return quenlow::RunDoor(argc, argv, {"One-Liner Wall", "1.0", OneLinerWall});
}
