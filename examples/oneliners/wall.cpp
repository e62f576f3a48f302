// The one-liner wall: the last ten lines callers left on every node, and one more of yours.
#include "wall.h"

#include <quenlow/door.h>

#include <charconv>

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
  Str255 rule;
  for (int i = 0; i < 60; ++i) rule.push_back(DoorCallerHasAnsi() ? '\xC4' : '-');
  DoorColor(9, 0);
  DoorWriteLn(rule);
}

// The wall as it stands, with the time left; false when the file cannot be read.
bool ShowWall() {
  Str255 lines[kShown];
  SharedFileError error;
  int count = SharedFileReadLastLines(kWallFile, lines, kShown, error);
  DoorClearScreen();
  DoorColor(15, 1);
  DoorWriteLn(" The One-Liner Wall ");
  Rule();
  if (count < 0) {
    Report("The wall cannot be read", error);
    return false;
  }
  if (count == 0) DoorWriteLn("Nobody has written on the wall yet: be the first!");
  for (int i = 0; i < count; ++i) {
    // Each line is "name: text"; the name in cyan, the text in white.
    std::size_t colon = lines[i].view().find(": ");
    std::size_t text = colon == std::string_view::npos ? 0 : colon + 2;
    DoorColor(11, 0);
    DoorWrite(lines[i].view().substr(0, text));
    DoorColor(15, 0);
    DoorWriteLn(lines[i].view().substr(text));
  }
  Rule();
  char minutes[8];
  auto end = std::to_chars(minutes, minutes + sizeof minutes, DoorTimeLeft()).ptr;
  DoorColor(14, 0);
  DoorWriteLn(Str255("You have ") + std::string_view(minutes, end - minutes) + " minutes left.");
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
  GetKey();
}
