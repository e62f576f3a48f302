#include "door/dropfiles/drop_text.h"

#include "door/core/door_info.h"
#include "door/core/startup_message.h"
#include "door/core/upper_string.h"
#include "door/dropfiles/file_helpers.h"

namespace quenlow::detail {
void ReportNotFound(const char* shownName) {
  Str255 path = UpperString(door.dropPath);
  const dos::OpenFailure& why = dos::LastOpenFailure();
  // A file that is there but may not be read, one that may be read but not written (the door
  // opens drop files for both, as DOS doors do), something that is no file, and a drive without
  // a mapping are told as such; a missing file keeps the report sysops know.
  if (why.trouble == dos::OpenTrouble::kUnreadable) {
    StartupFailure({"ERROR: cannot read ", path.view(), shownName, " (", why.hostPath.view(),
                    "): ", why.reason.view(), "!"});
  }
  if (why.trouble == dos::OpenTrouble::kReadOnly) {
    StartupFailure({"ERROR: cannot open ", path.view(), shownName, " (", why.hostPath.view(),
                    ") for reading and writing: ", why.reason.view(), "!"});
  }
  // A folder, a FIFO or a device where the file should be is named as what it is.
  if (why.trouble == dos::OpenTrouble::kNotAFile) {
    StartupFailure({"ERROR: cannot read ", path.view(), shownName, " (", why.hostPath.view(),
                    "): it is ", why.reason.view(), "!"});
  }
  if (why.trouble == dos::OpenTrouble::kNoDrive) {
    StartupFailure({"ERROR: ", path.view(), shownName, " not found! (", why.reason.view(), ")"});
  }
  StartupFailure({"ERROR: ", path.view(), shownName, " not found!"});
}

void ReportOpenFailed(const char* shownName) {
  Str255 path = UpperString(door.dropPath);
  const dos::OpenFailure& why = dos::LastOpenFailure();
  if (why.trouble == dos::OpenTrouble::kUnreadable) {
    StartupFailure({"ERROR opening file:  ", path.view(), shownName, "! (cannot read ",
                    why.hostPath.view(), ": ", why.reason.view(), ")"});
  }
  StartupFailure({"ERROR opening file:  ", path.view(), shownName, "!"});
}

void ReportReadError(const DropFileNames& names) {
  Str255 path = UpperString(door.dropPath);
  StartupFailure(
      {names.readErrorText, path.view(), names.shownName, names.readErrorBang ? "!" : ""});
}

Str255 DropFileName(const char* name) {
  return door.dropPath + name;
}

void OpenDropText(dos::TextFile& f, const DropFileNames& names) {
  if (!FileExists(DropFileName(names.existName))) ReportNotFound(names.shownName);
  dos::TextOpen(f, DropFileName(names.openName));
  if (dos::IoResult() != 0) {
    if (f.open) dos::TextClose(f);
    ReportOpenFailed(names.shownName);
  }
}

void CloseDropText(dos::TextFile& f, const DropFileNames& names) {
  dos::TextClose(f);
  if (dos::IoResult() != 0) ReportReadError(names);
}

void SkipLines(dos::TextFile& f, int n) {
  for (int i = 0; i < n; ++i) dos::TextSkipLine(f);
}

bool ReadFlag(dos::TextFile& f, std::string_view literal) {
  return dos::TextReadLine(f).view() == literal;
}

std::int16_t ReadPortDigit(dos::TextFile& f) {
  Str255 line = dos::TextReadLine(f);
  if (line.size() < 4) return 0;
  unsigned char c = line.at(3);
  return (c >= '0' && c <= '9') ? static_cast<std::int16_t>(c - '0') : 0;
}

void TrimSpaces(Str255& s) {
  std::size_t lead = 0;
  while (lead < s.size() && s[lead] == ' ') ++lead;
  s.erase_front(lead);
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  s.truncate(n);
}

std::int32_t WholeNumberOrZero(std::string_view text) {
  std::int32_t value = 0;
  if (!dos::ParseWholeNumber(text, value)) return 0;
  return value;
}
}  // namespace quenlow::detail
using namespace quenlow::detail;
