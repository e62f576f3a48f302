// A door given as its body alone: RunDoor names it after its program file.
#include <quenlow/door.h>

namespace quenlow::detail {
namespace {

void Body() {
  DoorWriteLn("A door without a name.");
}

}  // namespace
}  // namespace quenlow::detail
using namespace quenlow::detail;

int main(int argc, char** argv) {
  return quenlow::RunDoor(argc, argv, Body);
}
