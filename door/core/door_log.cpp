// The door program's own lines in the call log.
#include "platform/call_log.h"
#include "quenlow/log.h"

void DoorLog(std::string_view text) {
  calllog::LogDoorLine(text);
}
