#include "door/input/sysop_key.h"

#include "door/core/door_info.h"
#include "door/input/chat.h"
#include "door/input/dos_shell.h"
#include "door/input/local_keys.h"
#include "door/output/status_line.h"
#include "platform/call_log.h"
#include "platform/dos.h"

namespace quenlow::detail {
namespace {

void TakeFiveMinutes() {
  door.minutesLeft = static_cast<std::int16_t>(door.minutesLeft - 5);
  DrawStatusLine(false);
}

void GiveFiveMinutes() {
  door.minutesLeft = static_cast<std::int16_t>(door.minutesLeft + 5);
  DrawStatusLine(false);
}

void QuitDoor() {
  calllog::LogCallEnd("the sysop's F9");
  dos::Halt(0);
}

void ChatUnlessChatting() {
  if (!door.inChat) ChatMode();
}

void ToggleStatusHelp() {
  door.statusHelp = door.statusHelp ? 0 : 1;
  DrawStatusLine(true);
}

// An extended key by its scan code, and what it does.
struct HotKey {
  std::uint8_t scan;
  void (*action)();
};

constexpr HotKey kHotKeys[] = {
    {0x20, DosShell},            // Alt+D
    {0x40, TakeFiveMinutes},     // F6
    {0x41, GiveFiveMinutes},     // F7
    {0x43, QuitDoor},            // F9
    {0x44, ChatUnlessChatting},  // F10
    {0x47, ToggleStatusHelp},    // Home
};

}  // namespace

bool IsSysopHotKey(std::uint8_t scan) {
  for (const HotKey& hot : kHotKeys)
    if (hot.scan == scan) return true;
  return false;
}

void ActOnSysopHotKey(std::uint8_t scan) {
  for (const HotKey& hot : kHotKeys) {
    if (hot.scan == scan) {
      hot.action();
      return;
    }
  }
}

std::uint8_t SysopKey() {
  std::uint8_t key = static_cast<std::uint8_t>(ReadLocalKey());
  if (key != 0) return key;
  ActOnSysopHotKey(static_cast<std::uint8_t>(ReadLocalKey()));
  return 0;  // any other extended key is swallowed
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
