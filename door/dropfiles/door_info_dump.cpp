#include "door/dropfiles/door_info_dump.h"

#include <cstdio>

namespace quenlow::detail {
namespace {

void Line(std::string& out, const char* name, const std::string& value) {
  out += name;
  out += ": ";
  out += value;
  out += '\n';
}
void Line(std::string& out, const char* name, const Str255& text) {
  Line(out, name, QuoteText(text.view()));
}
void Line(std::string& out, const char* name, long long number) {
  Line(out, name, std::to_string(number));
}

}  // namespace

std::string QuoteText(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string DumpDoorInfo(const DoorInfo& d) {
  std::string out;
  Line(out, "userName", d.userName);
  Line(out, "firstName", d.firstName);
  Line(out, "doorName", d.doorName);
  Line(out, "userCity", d.userCity);
  Line(out, "userPhone", d.userPhone);
  Line(out, "ansiGraphics", d.ansiGraphics);
  Line(out, "securityLevel", d.securityLevel);
  Line(out, "baudRate", d.baudRate);
  Line(out, "minutesLeft", d.minutesLeft);
  Line(out, "configField3", d.configField3);
  Line(out, "configField4", d.configField4);
  Line(out, "lockedBaud", d.lockedBaud);
  Line(out, "dropPath", d.dropPath);
  Line(out, "userAlias", d.userAlias);
  Line(out, "errorCorrected", d.errorCorrected);
  Line(out, "nodeNumber", d.nodeNumber);
  Line(out, "irqOverride", d.irqOverride);
  Line(out, "portOpen", d.portOpen);
  Line(out, "ansiSavedRow", d.ansiSavedRow);
  Line(out, "ansiSavedCol", d.ansiSavedCol);
  Line(out, "ansiBuffer", d.ansiBuffer);
  Line(out, "cursorShape", d.cursorShape);
  Line(out, "statusLineOn", d.statusLineOn);
  Line(out, "statusHelp", d.statusHelp);
  Line(out, "videoSegment", d.videoSegment);
  Line(out, "ctsFlow", d.ctsFlow);
  Line(out, "xonXoffFlow", d.xonXoffFlow);
  Line(out, "xoffReceived", d.xoffReceived.load());
  Line(out, "inChat", d.inChat);
  Line(out, "irqOnSlave", d.irqOnSlave);
  Line(out, "comPort", d.comPort);
  char time[24];
  std::snprintf(time, sizeof time, "%u:%02u:%02u", d.timeOn.hour, d.timeOn.minute, d.timeOn.second);
  Line(out, "timeOn", std::string(time));
  Line(out, "multitasker", d.multitasker);
  return out;
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
