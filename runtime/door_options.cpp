#include "runtime/door_options.h"

#include <cstring>
#include <string_view>

namespace quenlow {
namespace {

struct GivenOption {
  std::string name;
  bool hasValue = false;
  std::string value;
};

// Filled once at start-up; read by the door's body (no allocation after start-up).
std::vector<GivenOption> given;

bool IsDeclared(const DeclaredOption* declared, std::string_view name) {
  for (const DeclaredOption* d = declared; d && d->name; ++d)
    if (name == d->name) return true;
  return false;
}

// "--easy" and "easy" name the same option.
std::string_view Bare(const char* name) {
  std::string_view n = name ? name : "";
  if (n.substr(0, 2) == "--") n.remove_prefix(2);
  return n;
}

// The last of the options given under that name (a later one overrides an earlier one).
const GivenOption* Find(const char* name) {
  std::string_view n = Bare(name);
  for (auto it = given.rbegin(); it != given.rend(); ++it)
    if (it->name == n) return &*it;
  return nullptr;
}

}  // namespace

DoorCommandLine TakeDoorOptions(int argc, char** argv, const DeclaredOption* declared) {
  DoorCommandLine line;
  given.clear();
  bool any = declared && declared->name;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i] ? argv[i] : "";
    // argv[1] is CONFIG; "--" alone and "-x" are parameters like any other.
    if (!any || i < 2 || arg.size() < 3 || arg.substr(0, 2) != "--") {
      line.args.push_back(argv[i]);
      continue;
    }
    std::string_view body = arg.substr(2);
    std::size_t eq = body.find('=');
    GivenOption option{
        std::string(body.substr(0, eq)), eq != std::string_view::npos,
        eq == std::string_view::npos ? std::string() : std::string(body.substr(eq + 1))};
    if (!IsDeclared(declared, option.name)) {
      if (line.undeclared.empty()) line.undeclared = "--" + option.name;
      continue;
    }
    given.push_back(std::move(option));
  }
  return line;
}

void ForgetDoorOptionsForTest() {
  given.clear();
}

bool DoorOption(const char* name) {
  return Find(name) != nullptr;
}

const char* DoorOptionValue(const char* name) {
  const GivenOption* option = Find(name);
  return option && option->hasValue ? option->value.c_str() : nullptr;
}

}  // namespace quenlow
