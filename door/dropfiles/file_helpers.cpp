#include "door/dropfiles/file_helpers.h"

#include "platform/dos.h"

Str255 UpperString(const Str255& s) {
  Str255 r = s;
  for (std::size_t i = 0; i < r.size(); ++i)
    if (r[i] >= 'a' && r[i] <= 'z') r[i] = static_cast<char>(r[i] - 'a' + 'A');
  return r;
}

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
