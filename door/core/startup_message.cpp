#include "door/core/startup_message.h"

#include "door/core/door_info.h"
#include "platform/call_log.h"
#include "platform/dos.h"

namespace quenlow::detail {
namespace {

void WritePrefixed(std::initializer_list<std::string_view> text) {
  dos::StdWrite(std::string_view("\xFE ", 2));
  for (std::string_view piece : text) dos::StdWrite(piece);
}

}  // namespace

void StartupFailure(std::initializer_list<std::string_view> text) {
  dos::StdWrite(std::string_view("\a\a", 2));
  WritePrefixed(text);
  dos::StdWriteLn();
  calllog::SetLogNode(door.nodeNumber);
  calllog::StartupReport(text);
  dos::Halt(0);
}

void StartupNotice(std::initializer_list<std::string_view> text, bool lineEnd) {
  WritePrefixed(text);
  if (lineEnd) dos::StdWriteLn();
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
