// The bulletin reader: a light-bar menu of the bulletins in the working directory, each paged
// when picked. NAME.ANS and NAME.ASC are one bulletin: an ANSI caller reads the .ANS, a plain
// caller the .ASC (a bulletin with one form is shown to both; the pager leaves out the ANSI
// sequences for a plain caller).
#include "bulletins.h"

#include <quenlow/door.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Bulletin {
  std::string file;   // the file shown to this caller
  std::string title;  // the menu's text: the SAUCE record's title, else the file's name
};

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The title in the file's SAUCE record (the 128 bytes at its end), "" when it has none.
std::string SauceTitle(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  char record[128] = {};
  if (!in.seekg(-128, std::ios::end) || !in.read(record, sizeof record) ||
      std::memcmp(record, "SAUCE00", 7) != 0)
    return "";
  std::string title(record + 7, 35);  // padded with blanks (or NULs)
  title.erase(title.find_last_not_of(std::string_view(" \0", 2)) + 1);
  return title;
}

// The bulletins of the working directory, sorted by name (in any letter case).
std::vector<Bulletin> FindBulletins() {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
    std::string name = entry.path().filename().string();
    std::string ext = Upper(entry.path().extension().string());
    if ((ext == ".ANS" || ext == ".ASC") && entry.is_regular_file(error)) files.push_back(name);
  }
  std::sort(files.begin(), files.end(),
            [](const std::string& a, const std::string& b) { return Upper(a) < Upper(b); });
  std::vector<Bulletin> bulletins;
  for (const std::string& file : files) {
    std::string stem = Upper(file.substr(0, file.size() - 4));
    if (!bulletins.empty() && Upper(bulletins.back().file).starts_with(stem + ".")) {
      // NAME.ASC after NAME.ANS: the plain caller's form.
      if (!DoorCallerHasAnsi()) bulletins.back().file = file;
      continue;
    }
    std::string title = SauceTitle(file);
    bulletins.push_back({file, title.empty() ? file : title});
  }
  return bulletins;
}

void Header() {
  DoorClearScreen();
  DoorWriteMarkup("{15,1} Bulletins {7,0}");
  DoorWriteLn("");
  DoorColor(9, 0);
  DoorWriteRepeat(DoorCallerHasAnsi() ? '\xC4' : '-', 60);
  DoorWriteLn("");
}

// Shows prompt and the time left on the cursor's line and waits for a key, which it gives; the
// time left is written again each time it goes down.
DoorKey WaitForKey(const char* prompt) {
  for (;;) {
    // The blank at the end covers the digit that "10" leaves when it becomes "9".
    DoorPrintf("\r{7}%s {14}(%d minutes left){7} ", prompt, DoorTimeLeft());
    DoorClearToEndOfLine();
    DoorKey key = DoorReadKey(MsUntilTimeRemainingChanges());
    if (key.kind != DoorKeyKind::kNone) return key;
  }
}

// The bulletin sent to the caller's terminal with ZMODEM (lrzsz's sz on the caller's line).
void Download(const std::string& file) {
  const char* const argv[] = {"sz", file.c_str(), nullptr};
  int status = DoorRunOnLine(argv);
  DoorWriteLn("");
  DoorWriteLn(status == 0 ? "The bulletin was sent." : "The bulletin could not be sent.");
}

}  // namespace

void BulletinReader() {
  std::vector<Bulletin> bulletins = FindBulletins();
  if (bulletins.empty()) {
    Header();
    DoorWriteLn("There are no bulletins here.");
    WaitForKey("Press any key to return to the BBS.");
    return;
  }
  std::vector<DoorMenuItem> items;
  for (const Bulletin& b : bulletins) items.push_back({b.title.c_str(), b.title[0]});
  DoorMenu menu{.items = items.data(),
                .count = static_cast<std::int16_t>(items.size()),
                .x = 3,
                .y = 5,
                .width = 60,
                .leaveKey = 'Q'};
  int picked = 0;
  for (;;) {
    Header();
    DoorPrintf("{11}Arrows move, Enter reads, Q leaves. {14}%d minutes left.{7}\r\n\r\n",
               DoorTimeLeft());
    picked = DoorMenuChoose(menu, static_cast<std::int16_t>(picked));
    if (picked == kDoorMenuLeft) return;
    DoorClearScreen();
    if (!DoorPageFile(bulletins[picked].file)) {
      DoorWriteLn("That bulletin cannot be read.");
    } else {
      DoorWriteMarkup("{11}D downloads it (ZMODEM).{7}\r\n");
    }
    DoorKey key = WaitForKey("Press any key for the menu.");
    if (key.kind == DoorKeyKind::kChar && (key.ch == 'd' || key.ch == 'D')) {
      Download(bulletins[picked].file);
      WaitForKey("Press any key for the menu.");
    }
  }
}
