// Waiting without burning the CPU. Every wait of the door is a busy poll; on Linux a poll that
// keeps finding nothing new blocks briefly on the door's input descriptors instead, and wakes at
// once when a key or a byte from the caller arrives.
#pragma once

#include <cstdint>

namespace quenlow::idle {

// An input descriptor whose readiness ends an idle wait (the sysop's keyboard, an attached
// sysop, a program's end). A caller's line is none: its thread calls WakeUp instead.
// Each of these tables is small and fixed: one registration past it is a start-up fault that
// says so and aborts, never dropped.
// Filled in by: the terminal (platform/host/console/terminal.cpp), the attach socket's peers
// (platform/host/attach/sysop_attach.cpp) and a program on the caller's line (its pidfd,
// platform/host/dos/line_program.cpp).
void AddFd(int fd);
// The same, with work run on the waiting flow after a wait that found fd ready (a listening
// socket: nothing is spent on it until somebody connects).
// Filled in by: the attach socket's listener (platform/host/attach/sysop_attach.cpp) and the
// node messages' socket (platform/host/nodes/node_link.cpp).
void AddFdWithHandler(int fd, void (*onReady)());
void RemoveFd(int fd);
// Ends a wait from another thread (a line's thread after delivering received bytes, after a
// write that made room the door waits for and at a hang-up; the relay when the caller goes).
void WakeUp();
// Work done before every blocking wait: draw the local screen, flush the caller's output.
// Filled in by: the terminal (platform/host/console/terminal.cpp), the lines
// (platform/host/line/line_open.cpp), the attach socket (platform/host/attach/sysop_attach.cpp),
// the node messages (platform/host/nodes/node_link.cpp) and the test kit's feeder
// (runtime/testing.cpp).
void AddBeforeWait(void (*fn)());

// Work that must run again by a moment of its own (a key decoder's Esc timeout): the function
// gives the nanoseconds until then, or -1 when nothing is due. No wait blocks past it.
// Filled in by: the terminal's key decoders, its own and the attach socket's
// (platform/host/console/terminal.cpp), the node messages' outbox
// (platform/host/nodes/node_link.cpp) and the door's guarded wait (door/input/guarded_wait.cpp).
void AddDeadline(std::int64_t (*nsUntilDue)());
// The longest a wait of max_ms may block now, after the deadlines.
int WaitLimitMs(int max_ms);

// Blocks until input arrives on a descriptor, WakeUp() is called, max_ms pass, or a deadline
// comes. Runs the before-wait work first. With the manual clock it never blocks.
void Wait(int max_ms);

// What a polling read looked at: state that changes only with input or a wake-up (the
// key-pressed test, the UART's registers), the tick word, or the time of day.
// kDue is no read: a pass of the waiting loop noted its next due moment (NoteDue) in the run.
enum class Poll : std::uint8_t { kState = 1, kTicks = 2, kTimeOfDay = 4, kDue = 8 };

// Called by every polling read of the platform. After a run of such polls with nothing new, it
// waits: until input or a wake-up, at most a second, and no longer than the next change of a
// clock the run has read (the next tick, the next whole second), so a loop that counts ticks or
// seconds sees each one as on the PC.
void NotePoll(Poll what = Poll::kState);
// How long such a wait blocks, from what the run read and the clocks' next changes; with
// Poll::kDue in watched, until nsToDue (what the loop noted) instead of the next whole second.
int PollWaitMs(unsigned watched, std::int64_t nsToNextTick, std::int64_t nsToNextSecond,
               std::int64_t nsToDue = -1);

// A waiting loop's pass tells when the next thing it checks can change (its watchdogs' next
// second, a timed read's end), ns from now: the wait that ends the pass (WaitUntilDue, or the
// end of a run of polls that read the time of day) blocks until the nearest such moment instead
// of waking at every whole second. Each loop with a moment of its own in the same pass notes
// it; the notes of a pass are combined (the nearest wins) and forgotten at its wait, and those
// of a run of polls are forgotten with the run at any activity.
void NoteDue(std::int64_t nsFromNow);
// A wait ending a waiting loop's pass (the time-slice release): until the moment the pass
// noted, or max_ms when it noted none. Otherwise as Wait.
void WaitUntilDue(int max_ms);
// Blocking waits made since start (benchmarks: wake-ups).
long BlockingWaits();
// Called when something new was seen (a key, a received byte): the next polls run at full speed.
void NoteActivity();

void ResetForTest();
// With the manual clock, a wait that would block moves the clock on to its end instead and
// counts as a blocking wait (tests of when waits end). Off after ResetForTest.
void SetManualWaitsAdvanceForTest(bool on);

}  // namespace quenlow::idle
namespace idle = quenlow::idle;
