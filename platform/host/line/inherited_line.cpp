// An inherited descriptor as the caller's line: the same line as DOOR_COMn=fd:N (or fd:N,raw).
#include "platform/inherited_line.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/host/line/inherited_descriptors.h"
#include "platform/host/line/inherited_line_checks.h"
#include "platform/host/line/line_setting.h"
#include "platform/host/line/lines.h"

namespace quenlow::host {
namespace {

struct stat inherited {};
bool attached = false;
int inheritedCom = 0;
LineSetting inheritedSetting;
bool (*beforeInheritedLine)(int fd) = nullptr;

}  // namespace

bool IsInheritedCallerLine(int fd) {
  struct stat st {};
  if (!attached || fd < 0 || fstat(fd, &st) != 0) return false;
  return st.st_dev == inherited.st_dev && st.st_ino == inherited.st_ino;
}

bool InheritedLineSetting(int com, LineSetting& out) {
  if (!attached || com != inheritedCom) return false;
  out = inheritedSetting;
  return true;
}

void SetBeforeInheritedLine(bool (*giveUp)(int fd)) {
  beforeInheritedLine = giveUp;
}

void ForgetInheritedLine() {
  attached = false;
  inheritedCom = 0;
}

}  // namespace quenlow::host

namespace quenlow::platform {

bool ComLineNamed(int com) {
  return host::LineSettingOf(com).source != host::LineSource::kNone ||
         !host::LineSettingError(com).empty();
}

Str255 MissingLineAdvice(int com) {
  char text[160];
  int len = std::snprintf(text, sizeof text, "set DOOR_COM%d to the caller's line", com);
  char set[64] = "";
  int setLen = 0, count = 0;
  for (int other = 1; other <= 4; ++other) {
    if (other == com || !ComLineNamed(other)) continue;
    setLen += std::snprintf(set + setLen, sizeof set - static_cast<std::size_t>(setLen),
                            "%sDOOR_COM%d", count ? ", " : "", other);
    ++count;
  }
  if (count > 0) {
    std::snprintf(text + len, sizeof text - static_cast<std::size_t>(len), " (only %s %s set)", set,
                  count == 1 ? "is" : "are");
  }
  return Str255(text);
}

bool AttachInheritedLine(int com, int fd, bool telnet, Str255& error) {
  // Before anything is done with it: a descriptor that cannot be the caller's is never touched.
  if (!host::CheckInheritedLineFd(fd, error)) return false;
  char text[32];
  host::LineSetting setting;
  setting.source = host::LineSource::kFd;
  setting.fd = fd;
  setting.telnet = telnet;
  std::snprintf(text, sizeof text, "fd:%d%s", fd, telnet ? "" : ",raw");
  // A host that gave the door the caller's terminal as its standard I/O and names it here: that
  // terminal was never the sysop's console.
  if (host::beforeInheritedLine) host::beforeInheritedLine(fd);
  if (!host::AttachLine(com, setting, text, error)) return false;
  struct stat st {};
  if (fstat(fd, &st) == 0) host::inherited = st;
  host::attached = true;
  host::inheritedCom = com;
  host::inheritedSetting = setting;
  return true;
}

}  // namespace quenlow::platform
