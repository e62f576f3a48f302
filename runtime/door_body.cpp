#include "runtime/door_body.h"

#include "door/core/door_info.h"
#include "door/output/kit_texts.h"
#include "door/startup/door_init.h"
#include "platform/call_log.h"
#include "platform/host/process/startup_memory.h"
#include "quenlow/nodes.h"

namespace quenlow {
namespace {

// A frame of its own, never inlined into the caller: start-up's buffers (the configuration's
// and the drop file's lines, several kilobytes) are gone from the stack before the body runs,
// so that a door waiting at its first prompt does not hold their pages under its whole call.
[[gnu::noinline]] void StartDoorBody(const DoorProgram& program) {
  door.doorName = program.title ? program.title : program.name;
  SetKitTexts(program.texts);  // before DoorInit: its own ends may show them
  if (program.nodesFolder) DoorUseNodeMessages(program.nodesFolder);
  DoorInit();
}

}  // namespace

void RunDoorBody(const DoorProgram& program) {
  StartDoorBody(program);
  host::StartupIsOver();
  program.body();
  calllog::LogCallEnd("normal end");
}

}  // namespace quenlow
