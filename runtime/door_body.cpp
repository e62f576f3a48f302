#include "runtime/door_body.h"

#include "door/core/door_info.h"
#include "door/output/kit_texts.h"
#include "door/startup/door_init.h"
#include "platform/call_log.h"
#include "quenlow/nodes.h"

namespace quenlow {

void RunDoorBody(const DoorProgram& program) {
  door.doorName = program.title ? program.title : program.name;
  SetKitTexts(program.texts);  // before DoorInit: its own ends may show them
  if (program.nodesFolder) DoorUseNodeMessages(program.nodesFolder);
  DoorInit();
  program.body();
  calllog::LogCallEnd("normal end");
}

}  // namespace quenlow
