// A whole door on the one include of the door kit: greets the caller by name, waits for a key.
#include <quenlow/door.h>

namespace {

void Greet() {
  DoorClearScreen();
  DoorColor(11, 0);
  DoorWriteLn("Hello, " + door.firstName + "!");
  DoorColor(7, 0);
  DoorWrite("Press any key to return to the BBS.");
  GetKey();
}

}  // namespace

int main(int argc, char** argv) {
  return quenlow::RunDoor(argc, argv, {"alone", "1.0", Greet});
}
