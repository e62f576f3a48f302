// node_chat: a small door for the tests of node messages. It joins the door's nodes (the folder
// "nodes", or DOOR_NODES), lists who is online, tells the others it came, shows every message
// that arrives, and sends each line the caller types to every other node ("/who" lists the nodes
// again, "/quit" ends).
#include <quenlow/door.h>

#include <cstdio>

namespace {

void ShowNodes() {
  DoorNode list[kDoorMaxListedNodes];
  int n = DoorListNodes(list, kDoorMaxListedNodes);
  Str255 line("ONLINE:");
  for (int i = 0; i < n; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, " %d=", list[i].node);
    line.append(number);
    line.append(list[i].name);
  }
  DoorWriteLn(line);
}

void ShowMessages() {
  DoorNodeMessage m;
  while (DoorTakeNodeMessage(m)) {
    char from[32];
    std::snprintf(from, sizeof from, "MSG %d: ", m.fromNode);
    Str255 line(from);
    line.append(m.text);
    DoorWriteLn(line);
  }
}

void Chat() {
  ShowNodes();
  Str255 hello(door.userName);
  hello.append(" has entered the realm");
  DoorSendNodeMessage(0, hello);
  DoorWriteLn("READY");
  Str255 typed;
  for (;;) {
    DoorKey key = DoorReadKey(-1);
    if (key.kind == DoorKeyKind::kMessage) {
      ShowMessages();
      continue;
    }
    if (key.kind != DoorKeyKind::kChar) continue;
    if (key.ch != '\r') {
      typed.push_back(static_cast<char>(key.ch));
      continue;
    }
    if (typed.view() == "/quit") break;
    if (typed.view() == "/who") {
      ShowNodes();
    } else {
      char sent[48];
      std::snprintf(sent, sizeof sent, "SENT %d: ", DoorSendNodeMessage(0, typed));
      Str255 line(sent);
      line.append(typed);
      DoorWriteLn(line);
    }
    typed.clear();
  }
  DoorWriteLn("BYE");
}

}  // namespace

int main(int argc, char** argv) {
  return quenlow::RunDoor(argc, argv,
                          {.name = "node_chat",
                           .version = "1.0",
                           .body = Chat,
                           .usage = "Lines between the nodes of a door, for the tests.\n",
                           .nodesFolder = "nodes"});
}
