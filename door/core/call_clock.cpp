#include "door/core/call_clock.h"

#include "door/core/door_info.h"
#include "platform/clock/clock.h"
#include "platform/dos.h"
#include "platform/idle.h"

namespace quenlow::detail {
namespace {

constexpr std::int32_t kSecondsPerDay = 86400;

}  // namespace
}  // namespace quenlow::detail
using namespace quenlow::detail;

std::int32_t SecondsOfDay() {
  dos::TimeOfDay t = dos::GetTime();
  return static_cast<std::int32_t>(t.hour) * 3600 + t.minute * 60 + t.second;
}

namespace quenlow::detail {
std::int32_t SecondsSince(std::int32_t mark) {
  std::int32_t now = SecondsOfDay();
  return now < mark ? now + kSecondsPerDay - mark : now - mark;
}
}  // namespace quenlow::detail
using namespace quenlow::detail;

std::int16_t MinutesOn() {
  const TimeOn& on = door.timeOn;
  std::int32_t start = static_cast<std::int32_t>(on.hour) * 3600 + on.minute * 60 + on.second;
  return static_cast<std::int16_t>(SecondsSince(start) / 60);
}

std::int16_t TimeRemaining() {
  return static_cast<std::int16_t>(door.minutesLeft - MinutesOn());
}

std::int32_t MsUntilTimeRemainingChanges() {
  const TimeOn& on = door.timeOn;
  std::int32_t start = static_cast<std::int32_t>(on.hour) * 3600 + on.minute * 60 + on.second;
  dos::TimeOfDay t = dos::GetTime();
  std::int32_t now = static_cast<std::int32_t>(t.hour) * 3600 + t.minute * 60 + t.second;
  std::int32_t into = (now < start ? now + kSecondsPerDay - start : now - start) % 60;
  // The minute ends at a whole second after timeOn; the hundredths of this one have gone by.
  return (60 - into) * 1000 - t.hundredths * 10;
}

namespace quenlow::detail {
void NoteDueAtSecond(std::int32_t secondOfDay) {
  idle::NoteDue(clockwork::NsToSecondOfDay(secondOfDay));
}

void NoteWatchdogsDue(std::int32_t mark, std::int32_t periodSeconds) {
  NoteDueAtSecond(mark + periodSeconds + 1);
  // MinutesOn() counts whole minutes of the seconds since timeOn, which stay below a day: the
  // time is up at the second minutesLeft whole minutes after timeOn, or at once when it is.
  std::int32_t left = door.minutesLeft;
  if (left >= kSecondsPerDay / 60) return;
  const TimeOn& on = door.timeOn;
  std::int32_t start = static_cast<std::int32_t>(on.hour) * 3600 + on.minute * 60 + on.second;
  if (left <= 0)
    idle::NoteDue(0);
  else
    NoteDueAtSecond(start + left * 60);
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
