#include "door/input/get_key.h"

#include "door/input/caller_bytes.h"
#include "door/input/guarded_wait.h"

std::uint8_t GetKey() {
  StartGuardCount();
  for (;;) {
    WaitOutcome got = GuardedWait(-1, GuardPolicy{});
    if (got.end == WaitEnd::kLocalKey) {
      if (got.code == 0) {  // an extended key without a function is swallowed: a new wait
        StartGuardCount();
        continue;
      }
      NoteKeySource(false);
      NoteKeyTaken();
      return got.code;
    }
    std::uint8_t key;
    if (!TakeCallerKey(key)) continue;  // the LF of the CR LF that ended a line
    NoteKeySource(true);
    NoteKeyTaken();
    return key;
  }
}
