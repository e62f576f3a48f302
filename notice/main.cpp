// quenlow: the door program a BBS starts for a caller, built on the door kit alone.
#include <quenlow/door.h>

#include "notice/notice.h"
#include "notice/usage.h"

int main(int argc, char** argv) {
  quenlow::DoorProgram program{"quenlow", QUENLOW_VERSION_STRING, NoticeProgram};
  program.usage = kNoticeUsage;
  program.title = "";  // the notice names itself on the status bar once the screen is cleared
  program.environment = kNoticeEnvironment;
  program.seeAlso = kNoticeSeeAlso;
  return quenlow::RunDoor(argc, argv, program);
}
