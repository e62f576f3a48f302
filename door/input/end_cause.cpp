#include "door/input/end_cause.h"

#include "door/input/get_key.h"

std::string_view EndCauseOf(const Str255& message) {
  if (message == kCarrierLost) return "carrier lost";
  if (message == "Keyboard input time has expired!") return "inactivity";
  if (message == "Sorry, your time has expired!") return "time used up";
  return message.view();
}
