#include "door/input/end_cause.h"

std::string_view EndCauseText(EndCause cause) {
  switch (cause) {
    case EndCause::kCarrierLost:
      return "carrier lost";
    case EndCause::kInactivity:
      return "inactivity";
    case EndCause::kTimeUsedUp:
      return "time used up";
    case EndCause::kDoorProgram:
      return "the door ended the call";
  }
  return "unknown";
}
