// A door with options of its own, as a BBS starts it: `options CONFIG --easy --level=3`. Its
// body writes what it was given to the call log.
#include <quenlow/door.h>
#include <quenlow/log.h>

#include <string>

namespace quenlow::detail {
namespace {

constexpr quenlow::DeclaredOption kOptions[] = {
    {"easy", "numbers 1 to 10 instead of 1 to 100"},
    {"level", "the starting level (--level=N)"},
    {nullptr, nullptr},
};

void Body() {
  const char* level = quenlow::DoorOptionValue("level");
  std::string line = std::string("easy ") + (quenlow::DoorOption("easy") ? "yes" : "no") +
                     ", level " + (level ? level : "(none)") + ", IRQ " +
                     std::to_string(door.irqOverride);
  DoorLog(line);
}

}  // namespace
}  // namespace quenlow::detail
using namespace quenlow::detail;

int main(int argc, char** argv) {
  quenlow::DoorProgram program{"options", "1.0", Body};
  program.options = kOptions;
  return quenlow::RunDoor(argc, argv, program);
}
