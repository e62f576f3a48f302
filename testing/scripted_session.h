// A scripted session for tests of the door's interactive loops: local keys and the caller's
// bytes are fed one step at a time, each step only once the door has taken everything fed before
// and has gone idle (the platform's idle wait runs this feeder as its before-wait work), so the
// order in which the two sides type is kept whatever order the door polls them in. A step may
// also wait until the door has sent a given text (a caller answering a request).
//
// Use together with the test line (AttachTestLine); everything the door sends meanwhile is kept
// in the session's transcript, read with SessionSent().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/serial/com.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/idle.h"
#include "platform/testing/test_line.h"
#include "platform/testing/test_support_layer.h"

namespace testing_support {

struct SessionStep {
  enum class Kind { kKeys, kExtendedKey, kCaller, kCarrierOff, kCallback };
  Kind kind = Kind::kKeys;
  std::string bytes;             // the keys typed or the bytes the caller sends
  std::uint8_t scan = 0;         // kExtendedKey: the scan code
  std::string afterSent;         // fed only once the door has sent this text (empty: at once)
  void (*callback)() = nullptr;  // kCallback: run in the door's idle wait (look at the screen)
};

inline SessionStep Keys(std::string_view keys) {
  return {SessionStep::Kind::kKeys, std::string(keys), 0, {}, nullptr};
}
inline SessionStep ExtendedKey(std::uint8_t scan) {
  return {SessionStep::Kind::kExtendedKey, {}, scan, {}, nullptr};
}
inline SessionStep Caller(std::string_view bytes, std::string_view afterSent = {}) {
  return {SessionStep::Kind::kCaller, std::string(bytes), 0, std::string(afterSent), nullptr};
}
inline SessionStep CarrierOff() {
  return {SessionStep::Kind::kCarrierOff, {}, 0, {}, nullptr};
}
inline SessionStep AtIdle(void (*callback)(), std::string_view afterSent = {}) {
  return {SessionStep::Kind::kCallback, {}, 0, std::string(afterSent), callback};
}
inline SessionStep KeysAfter(std::string_view keys, std::string_view afterSent) {
  return {SessionStep::Kind::kKeys, std::string(keys), 0, std::string(afterSent), nullptr};
}

// Exit code with which the session ends a door that still waits this many idle waits after the
// script ran out: the test then fails with that code instead of hanging.
constexpr int kSessionStuckExit = 77;

struct SessionState {
  std::vector<SessionStep> steps;
  std::size_t next = 0;
  std::string sent;
  long idleAfterEnd = 0;
  long idleForText = 0;  // quiet idle waits while the next step waits for a text not yet sent
  long stuckLimit = 20000;
  bool lineAttached = false;
  std::size_t collected = 0;  // bytes taken from the line so far
  int quietWaits = 0;         // idle waits in a row in which the door sent nothing
};

inline SessionState& Session() {
  static SessionState state;
  return state;
}

inline void CollectSent() {
  SessionState& s = Session();
  if (!s.lineAttached) return;
  std::string more = TestLineTakeSent();
  s.collected += more.size();
  s.sent += more;
}

// Everything the door has sent to the caller since StartSession, taken away.
inline std::string SessionSent() {
  CollectSent();
  std::string out;
  out.swap(Session().sent);
  return out;
}

inline void FeedSession() {
  SessionState& s = Session();
  std::size_t before = s.collected;
  CollectSent();
  // The door also goes idle while it sends (each byte polls the UART); it is waiting for input
  // only once two idle waits in a row found it sending nothing.
  if (s.collected != before) {
    s.quietWaits = 0;
    return;
  }
  if (++s.quietWaits < 2) return;
  if (s.next >= s.steps.size()) {
    if (++s.idleAfterEnd > s.stuckLimit) dos::Halt(kSessionStuckExit);
    return;
  }
  // Only when the door has taken every key and byte fed so far.
  if (crt::KeyPressed()) return;
  if (s.lineAttached && ComCharReady()) return;
  const SessionStep& step = s.steps[s.next];
  if (!step.afterSent.empty() && s.sent.find(step.afterSent) == std::string::npos) {
    // A text that never comes is a stuck door too, not a test that hangs.
    if (++s.idleForText > s.stuckLimit) dos::Halt(kSessionStuckExit);
    return;
  }
  s.idleForText = 0;
  ++s.next;
  s.quietWaits = 0;
  switch (step.kind) {
    case SessionStep::Kind::kKeys:
      crt::PushKeys(step.bytes);
      break;
    case SessionStep::Kind::kExtendedKey:
      crt::PushExtendedKey(step.scan);
      break;
    case SessionStep::Kind::kCaller:
      TestLineReceive(step.bytes);
      break;
    case SessionStep::Kind::kCarrierOff:
      TestLineSetCarrier(false);
      break;
    case SessionStep::Kind::kCallback:
      step.callback();
      break;
  }
}

// Starts feeding steps. Call after ResetAll (which forgets the platform's before-wait work) and,
// for a remote caller, after the test line is attached (lineAttached).
inline void StartSession(std::vector<SessionStep> steps, bool lineAttached) {
  SessionState& s = Session();
  s = SessionState{};
  s.steps = std::move(steps);
  s.lineAttached = lineAttached;
  idle::AddBeforeWait(FeedSession);
}

inline bool SessionDone() {
  return Session().next >= Session().steps.size();
}

}  // namespace testing_support
