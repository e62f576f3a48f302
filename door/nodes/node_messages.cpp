#include "door/nodes/node_messages.h"

#include "door/core/door_info.h"
#include "door/core/startup_message.h"
#include "door/nodes/node_text.h"
#include "platform/dos.h"
#include "platform/nodes.h"

namespace quenlow::detail {
namespace {

bool asked = false;
bool initPassed = false;  // DoorInit has been where it joins
Str255 askedFolder;

}  // namespace
}  // namespace quenlow::detail
using namespace quenlow::detail;

void DoorUseNodeMessages(const Str255& folder) {
  asked = true;
  askedFolder = folder;
  if (initPassed) JoinNodesIfAsked();  // asked late, from the door's body: joins now
}

namespace quenlow::detail {
void JoinNodesIfAsked() {
  initPassed = true;
  if (!asked || nodes::Joined()) return;
  Str255 fromSysop = dos::GetEnv("DOOR_NODES");
  const Str255& folder = fromSysop.empty() ? askedFolder : fromSysop;
  char path[Str255::kMax + 1];
  folder.view().copy(path, folder.size());
  path[folder.size()] = '\0';
  char why[600];
  if (nodes::Join(path, door.nodeNumber, door.userName, why, sizeof why)) return;
  if (fromSysop.empty())
    StartupFailure({"ERROR: node messages in ", folder.view(), ": ", why, "!"});
  StartupFailure({"ERROR: DOOR_NODES ", folder.view(), ": ", why, "!"});
}
}  // namespace quenlow::detail
using namespace quenlow::detail;

bool DoorNodesJoined() {
  return nodes::Joined();
}

int DoorListNodes(DoorNode* list, int max) {
  if (max > kDoorMaxListedNodes) max = kDoorMaxListedNodes;
  if (max <= 0) return 0;
  static nodes::NodeEntry entries[nodes::kMaxListed];
  int n = nodes::List(entries, max);
  for (int i = 0; i < n; ++i) {
    list[i].node = entries[i].node;
    list[i].since = entries[i].sinceUnix;
    list[i].name =
        ShownNodeText(reinterpret_cast<const std::uint8_t*>(entries[i].name.view().data()),
                      entries[i].name.size());
  }
  return n;
}

int DoorSendNodeMessage(std::int16_t toNode, const Str255& text) {
  return nodes::Send(toNode, reinterpret_cast<const std::uint8_t*>(text.view().data()),
                     static_cast<int>(text.size()));
}

namespace quenlow::detail {
void FillNodeMessageQueue() {
  nodes::FillQueue();
}
}  // namespace quenlow::detail
using namespace quenlow::detail;

bool DoorNodeMessageWaiting() {
  return nodes::MessageWaiting();
}

bool DoorTakeNodeMessage(DoorNodeMessage& message) {
  nodes::NodeMessage m;
  if (!nodes::TakeMessage(m)) return false;
  message.fromNode = m.fromNode;
  message.text = ShownNodeText(m.text, m.length);
  return true;
}

std::int32_t DoorNodeMessagesDropped() {
  long n = nodes::Dropped();
  return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(n);
}

namespace quenlow::detail {
void ResetNodeMessagesForTest() {
  asked = false;
  initPassed = false;
  askedFolder.clear();
  nodes::ResetForTest();
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
