// The one-liner wall: the last ten lines callers left on every node, and one more of yours.
#include "wall.h"

#include <quenlow/door.h>

namespace {

constexpr int kShown = 10;
constexpr int kLongest = 70;

// A failure, shown to the caller in red and written in the call log.
void Report(const char* what, const SharedFileError& error) {
  Str255 text = Str255(what) + ": " + error.text;
  DoorColor(12, 0);
  DoorWriteLn(text);
  DoorLog(text.view());
}

// A ruler across the wall: box lines for an ANSI terminal, dashes for a plain one.
void Rule() {
  DoorColor(9, 0);
  DoorWriteRepeat(DoorCallerHasAnsi() ? '\xC4' : '-', 60);
  DoorWriteLn("");
}

// The wall as it stands, with the time left; false when the file cannot be read.
bool ShowWall() {
  Str255 lines[kShown];
  SharedFileError error;
  int count = SharedFileReadLastLines(kWallFile, lines, kShown, error);
  DoorClearScreen();
  DoorWriteMarkup("{15,1} The One-Liner Wall ");
  DoorWriteLn("");
  Rule();
  if (count < 0) {
    Report("The wall cannot be read", error);
    return false;
  }
  if (count == 0) DoorWriteLn("Nobody has written on the wall yet: be the first!");
  for (int i = 0; i < count; ++i) {
    // Each line is "name: text"; the name in cyan, the text in white. The caller's text is
    // shown as it is: markup in an argument changes no colour.
    std::string_view line = lines[i].view();
    std::size_t colon = line.find(": ");
    int name = colon == std::string_view::npos ? 0 : static_cast<int>(colon + 2);
    DoorPrintf("{11,0}%.*s{15}%.*s", name, line.data(), static_cast<int>(line.size()) - name,
               line.data() + name);
    DoorWriteLn("");
  }
  Rule();
  DoorPrintf("{14}You have %d minutes left.", DoorTimeLeft());
  DoorWriteLn("");
  return true;
}

// Reads the caller's line and adds it under the caller's name; false when nothing was added.
bool AddLine() {
  DoorWriteLn("Your line (up to 70 characters):");
  DoorWrite("> ");
  Str255 text = DoorReadLine(kLongest);
  if (text.view().find_first_not_of(' ') == std::string_view::npos) return false;
  SharedFileError error;
  if (!SharedFileAppendLine(kWallFile, DoorCallerName() + ": " + text, error)) {
    Report("Your line could not be added", error);
    return false;
  }
  DoorLog("a one-liner added");
  return true;
}

}  // namespace

void OneLinerWall() {
  if (ShowWall()) {
    DoorColor(7, 0);
    DoorWrite("Add a one-liner? [y/N] ");
    if (DoorChoice("YN", 'N') != 'Y') return;
    if (AddLine()) ShowWall();
  }
  DoorColor(7, 0);
  DoorWrite("Press any key to return to the BBS.");
  DoorReadKey(-1);  // an arrow key too: none of its sequence is left for the BBS
}
