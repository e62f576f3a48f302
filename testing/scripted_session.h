// A scripted session for tests of the door's interactive loops: local keys and the caller's
// bytes are fed one step at a time, each step only once the door has taken everything fed before
// and has gone idle (the platform's idle wait runs this feeder as its before-wait work), so the
// order in which the two sides type is kept whatever order the door polls them in. A step may
// also wait until the door has sent a given text (a caller answering a request).
//
// Use together with the test line (AttachTestLine); everything the door sends meanwhile is kept
// in the session's transcript, read with SessionSent(). The steps are the door kit's test kit's
// (quenlow::testing::Step and its builders), so both kinds of test script a call alike.
//
// A door that waits on while no step can be fed (a text it never sends, keys it never takes) or
// long after the script ran out is stuck: the session ends the run with kSessionStuckExit and
// says which step it was at and what that step waited for (SessionFailure(), and standard error).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "door/serial/com.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/idle.h"
#include "platform/testing/test_line.h"
#include "platform/testing/test_support_layer.h"
#include "quenlow/testing.h"

namespace quenlow::testing_support {

// The one step vocabulary: the kit's steps, by their kit names.
using quenlow::testing::AtIdle;
using quenlow::testing::CallerSends;
using quenlow::testing::CarrierOff;
using quenlow::testing::ExtendedKey;
using quenlow::testing::Keys;
using quenlow::testing::KeysAfter;
using quenlow::testing::Step;
// The names the door's tests have always used for the same step and for CallerSends.
using SessionStep = quenlow::testing::Step;
inline Step Caller(std::string_view bytes, std::string_view afterSent = {}) {
  return CallerSends(bytes, afterSent);
}

// Exit code with which the session ends a door that is stuck: the test then fails with that code
// instead of hanging.
constexpr int kSessionStuckExit = quenlow::testing::kStuckExit;

struct SessionState {
  std::vector<Step> steps;
  std::size_t next = 0;
  std::string sent;
  long idleAfterEnd = 0;
  // Quiet idle waits (the door sending nothing) after the last step, or while the next step cannot
  // be fed, before the door counts as stuck.
  long stuckLimit = 20000;
  bool lineAttached = false;
  std::size_t collected = 0;  // bytes taken from the line so far
  int quietWaits = 0;         // idle waits in a row in which the door sent nothing
  long stalledWaits = 0;      // quiet idle waits since the last step was fed
  std::string failure;        // why the session ended the run ("": it did not)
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

// A step kind by the name of the builder that makes it.
inline const char* StepKindName(Step::Kind kind) {
  switch (kind) {
    case Step::Kind::kKeys:
      return "Keys";
    case Step::Kind::kExtendedKey:
      return "ExtendedKey";
    case Step::Kind::kCaller:
      return "CallerSends";
    case Step::Kind::kCarrierOff:
      return "CarrierOff";
    case Step::Kind::kAtIdle:
      return "AtIdle";
  }
  return "?";
}

// Bytes as a C string literal would show them ("\r", "\x1b").
inline std::string Shown(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Why the session is stuck where it stands: the step (its index in the script, from 0, and its
// kind) and what it waits for, and the end of what the door sent.
inline std::string StuckReason() {
  const SessionState& s = Session();
  std::string why;
  if (s.next >= s.steps.size()) {
    why = "the door still waits after the script's last step (" + std::to_string(s.steps.size()) +
          " steps, all fed)";
  } else {
    const Step& step = s.steps[s.next];
    why = "step " + std::to_string(s.next) + " (" + StepKindName(step.kind) + ") ";
    if (!step.afterSent.empty() && s.sent.find(step.afterSent) == std::string::npos)
      why += "waits for \"" + Shown(step.afterSent) + "\", which the door has not sent";
    else if (crt::KeyPressed())
      why += "waits for the door to take the local keys fed before it";
    else
      why += "waits for the door to take the caller's bytes fed before it";
  }
  std::string_view tail(s.sent);
  if (tail.size() > 60) tail = tail.substr(tail.size() - 60);
  return why + "; the door last sent \"" + Shown(tail) + "\"";
}

// Ends the run with kSessionStuckExit: the failure is kept (SessionFailure) and shown on
// standard error.
inline void FailSession(const std::string& failure) {
  SessionState& s = Session();
  s.failure = failure;
  std::fprintf(stderr, "%s\n", s.failure.c_str());
  dos::Halt(kSessionStuckExit);
}

// Why the session ended the run ("": it did not).
inline const std::string& SessionFailure() {
  return Session().failure;
}

// A script the session cannot run: the first step with no callback to run (AtIdle(nullptr)),
// as "step N (AtIdle) has no callback"; "" when every step can be fed.
inline std::string ScriptFault(const std::vector<Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (steps[i].kind == Step::Kind::kAtIdle && steps[i].callback == nullptr)
      return "step " + std::to_string(i) + " (AtIdle) has no callback";
  return {};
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
    if (++s.idleAfterEnd > s.stuckLimit) FailSession("scripted session stuck: " + StuckReason());
    return;
  }
  // A door that waits on while the next step cannot be fed would spin for ever.
  if (++s.stalledWaits > s.stuckLimit) FailSession("scripted session stuck: " + StuckReason());
  // Only when the door has taken every key and byte fed so far.
  if (crt::KeyPressed()) return;
  if (s.lineAttached && ComCharReady()) return;
  const Step& step = s.steps[s.next];
  if (!step.afterSent.empty() && s.sent.find(step.afterSent) == std::string::npos) return;
  ++s.next;
  s.quietWaits = 0;
  s.stalledWaits = 0;
  switch (step.kind) {
    case Step::Kind::kKeys:
      crt::PushKeys(step.bytes);
      break;
    case Step::Kind::kExtendedKey:
      crt::PushExtendedKey(step.scan);
      break;
    case Step::Kind::kCaller:
      TestLineReceive(step.bytes);
      break;
    case Step::Kind::kCarrierOff:
      TestLineSetCarrier(false);
      break;
    case Step::Kind::kAtIdle:
      if (step.callback == nullptr)
        FailSession("scripted session refused: " + ScriptFault(s.steps));
      step.callback();
      break;
  }
}

// Starts feeding steps. Call after ResetAll (which forgets the platform's before-wait work) and,
// for a remote caller, after the test line is attached (lineAttached).
inline void StartSession(std::vector<Step> steps, bool lineAttached) {
  SessionState& s = Session();
  s = SessionState{};
  s.steps = std::move(steps);
  s.lineAttached = lineAttached;
  idle::AddBeforeWait(FeedSession);
}

inline bool SessionDone() {
  return Session().next >= Session().steps.size();
}

}  // namespace quenlow::testing_support
namespace testing_support = quenlow::testing_support;
