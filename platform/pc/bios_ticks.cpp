// The BIOS data area's timer tick word (0040:006Ch), from the machine's clock.
#include "platform/clock/clock.h"
#include "platform/hardware.h"
#include "platform/pc/idle_observer.h"
#include "platform/pc/machine_internal.h"

namespace quenlow::pc {

std::uint16_t BiosTickWord() {
  // Waits on the PC watch this word change; each read is a poll.
  if (!detail::InInterruptHandler()) ReportPoll(PollOf::kTicks);
  return static_cast<std::uint16_t>(clockwork::TickCount() & 0xFFFF);
}

}  // namespace quenlow::pc
