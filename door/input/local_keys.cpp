#include "door/input/local_keys.h"

#include "platform/console.h"

namespace quenlow::detail {
namespace {

// 16 extended keys or 32 plain ones: more than a sysop types during one short wait.
constexpr int kKeptBytes = 32;
std::uint8_t kept[kKeptBytes];
int keptHead = 0;
int keptCount = 0;

}  // namespace

bool LocalKeyWaiting() {
  return keptCount > 0 || crt::KeyPressed();
}

char ReadLocalKey() {
  if (keptCount == 0) return crt::ReadKey();
  std::uint8_t b = kept[keptHead];
  keptHead = (keptHead + 1) % kKeptBytes;
  --keptCount;
  return static_cast<char>(b);
}

bool LocalKeyRoom() {
  return keptCount + 2 <= kKeptBytes;
}

bool KeepLocalKey(std::uint8_t code, std::uint8_t scan) {
  if (!LocalKeyRoom()) return false;
  kept[(keptHead + keptCount++) % kKeptBytes] = code;
  if (code == 0) kept[(keptHead + keptCount++) % kKeptBytes] = scan;
  return true;
}

void ResetLocalKeysForTest() {
  keptHead = 0;
  keptCount = 0;
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
