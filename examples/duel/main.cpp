// duel: noughts and crosses between two callers on two nodes of the door.
#include <quenlow/door.h>

#include "duel.h"

constexpr quenlow::DeclaredOption kOptions[] = {
    {"nodes", "=DIR: the folder the door's nodes share (duel-nodes; DOOR_NODES wins)"},
    {"data", "=DIR: the folder of duel.db (the working directory; DOOR_DATA wins)"},
    {nullptr, nullptr}};

int main(int argc, char** argv) {
  return quenlow::RunDoor(
      argc, argv,
      {.name = "duel",
       .version = "1.0",
       .body = Duel,
       .usage = "Noughts and crosses between two callers on two nodes of the door: a caller\n"
                "challenges another one online. Wins, losses and draws are kept in duel.db in\n"
                "the working directory (--data or DOOR_DATA names another).\n",
       .title = "Duel",
       .options = kOptions});
}
