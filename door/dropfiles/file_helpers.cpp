#include "door/dropfiles/file_helpers.h"

#include "platform/dos.h"

namespace quenlow::detail {
bool FileExists(const Str255& name) {
  if (name.empty()) return false;
  dos::IoResult();  // a stale code must not decide the answer
  dos::RecordFile f;
  dos::RecordOpen(f, name, 1);
  bool ok = f.open && dos::PendingIoError() == 0;
  if (f.open) dos::RecordClose(f);
  dos::IoResult();
  return ok;
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
