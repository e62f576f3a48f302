// bulletins: a bulletin reader door.
#include <quenlow/door.h>

#include "bulletins.h"

int main(int argc, char** argv) {
  return quenlow::RunDoor(
      argc, argv,
      {.name = "bulletins",
       .version = "1.0",
       .body = BulletinReader,
       .usage = "Shows a menu of the bulletins (*.ANS and *.ASC files) in the working directory\n"
                "and pages the one the caller picks.\n",
       .title = "Bulletins"});
}
