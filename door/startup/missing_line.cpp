#include "door/startup/missing_line.h"

#include <charconv>

#include "door/core/door_info.h"
#include "door/dropfiles/door32.h"
#include "platform/inherited_line.h"

namespace quenlow::detail {
bool MissingLineReport(bool (*hasLine)(std::int16_t port), Str255& report) {
  report.clear();
  std::int16_t port = door.comPort;
  if (port < 1 || port > 4 || door.baudRate == 0 || hasLine(port)) return false;
  char com[] = "COMn";
  com[3] = static_cast<char>('0' + port);
  report = "ERROR: The caller is on ";
  report.append(com);
  report.append(", which has no line: ");
  if (port == 1 && door32Line.read && !Door32NamesDescriptor(door32Line)) {
    char handle[16];
    auto [end, ec] = std::to_chars(handle, handle + sizeof handle, door32Line.handle);
    (void)ec;  // an int32 always fits
    report.append("DOOR32.SYS names no descriptor (handle ");
    report.append(std::string_view(handle, static_cast<std::size_t>(end - handle)));
    report.append("); ");
  }
  report.append(platform::MissingLineAdvice(port));
  report.append("!");
  return true;
}

bool ComLineExpected(std::int16_t port) {
  if (port < 1 || port > 4) return false;
  if (platform::ComLineNamed(port)) return true;
  return port == 1 && door32Line.read && Door32NamesDescriptor(door32Line);
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
