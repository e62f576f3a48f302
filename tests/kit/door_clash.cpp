// A door whose own functions carry the names of the kit's internals (own_names.h): it greets
// the caller by name, which the kit's own ReadConfig read from the drop file, says whether its
// own names answered as its own, and waits for a key.
#include <quenlow/door.h>

#include "own_names.h"

namespace {

void Greet() {
  DoorWriteLn("Hello, " + door.userName + "!");
  DoorWriteLn(OwnNamesAnswer() ? "Own names: the door's own." : "Own names: the kit's!");
  DoorWrite("Press any key to return to the BBS.");
  GetKey();
}

}  // namespace

int main(int argc, char** argv) {
  if (!OwnNamesAnswer()) return 3;
  return quenlow::RunDoor(argc, argv, {"clash", "1.0", Greet});
}
