#include "platform/host/line/line_telnet.h"

namespace quenlow::host {

const std::uint8_t kTelnetOffer[kTelnetOfferSize] = {
    kTelnetIac, kTelnetWill, kOptionEcho,   kTelnetIac, kTelnetWill, kOptionSga,
    kTelnetIac, kTelnetWill, kOptionBinary, kTelnetIac, kTelnetDo,   kOptionBinary};

namespace {

void Reply(TelnetDecoder& d, std::uint8_t verb, std::uint8_t option) {
  if (d.replyBytes + 3 > TelnetDecoder::kMaxReplies * 3) return;
  d.replies[d.replyBytes++] = kTelnetIac;
  d.replies[d.replyBytes++] = verb;
  d.replies[d.replyBytes++] = option;
}

bool Offered(std::uint8_t option) {
  return option == kOptionEcho || option == kOptionSga || option == kOptionBinary;
}

// The listener's side of the negotiation. What it offered it keeps, so a caller's DO for those
// needs no answer (answering an agreement again would start a loop); anything else is refused.
// WONT and DONT need no answer: the option is off, as the door has it anyway.
void Negotiate(TelnetDecoder& d, std::uint8_t verb, std::uint8_t option) {
  if (!d.answer) return;
  if (verb == kTelnetDo && !Offered(option)) Reply(d, kTelnetWont, option);
  if (verb == kTelnetWill && option != kOptionBinary && option != kOptionSga)
    Reply(d, kTelnetDont, option);
}

}  // namespace

int TelnetDecode(TelnetDecoder& d, const std::uint8_t* in, int n, std::uint8_t* out) {
  using S = TelnetDecoder::State;
  int made = 0;
  for (int i = 0; i < n; ++i) {
    std::uint8_t b = in[i];
    switch (d.state) {
      case S::kData:
        if (b == kTelnetIac) {
          d.state = S::kIac;
          break;
        }
        if (d.afterCr && (b == 0x00 || b == 0x0A) &&
            (!d.program || (b == 0x00 && !d.callerSendsBinary))) {
          d.afterCr = false;
          break;
        }
        d.afterCr = b == 0x0D;
        out[made++] = b;
        break;
      case S::kIac:
        d.afterCr = false;
        if (b == kTelnetIac) {  // an escaped FFh is data
          out[made++] = b;
          d.state = S::kData;
        } else if (b == kTelnetDo || b == kTelnetDont || b == kTelnetWill || b == kTelnetWont) {
          d.verb = b;
          d.state = S::kOption;
        } else if (b == kTelnetSb) {
          d.state = S::kSub;
        } else {
          d.state = S::kData;  // NOP, GA, AYT, break and the rest carry nothing for the door
        }
        break;
      case S::kOption:
        if (b == kOptionBinary && (d.verb == kTelnetWill || d.verb == kTelnetWont))
          d.callerSendsBinary = d.verb == kTelnetWill;
        if (b == kOptionBinary && (d.verb == kTelnetDo || d.verb == kTelnetDont))
          d.callerTakesBinary = d.verb == kTelnetDo;
        Negotiate(d, d.verb, b);
        d.state = S::kData;
        break;
      case S::kSub:  // skipped, however long, until IAC SE
        if (b == kTelnetIac) d.state = S::kSubIac;
        break;
      case S::kSubIac:
        d.state = b == kTelnetSe ? S::kData : S::kSub;
        break;
    }
  }
  return made;
}

}  // namespace quenlow::host
