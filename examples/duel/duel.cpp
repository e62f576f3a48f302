// The duel door's screens: the lobby, a challenge asked and answered, the game. Every wait is a
// DoorReadKey of at most a second, so a node message is taken as it arrives and an opponent cut
// off (gone from DoorListNodes without a word) is noticed within the second.
#include "duel.h"

#include <quenlow/door.h>

#include "game.h"
#include "records.h"

namespace {

sqlite3* db = nullptr;
// The node this one is engaged with (challenged, challenged by, or playing); 0: none. The
// caller's end, however it comes, tells it "BYE" (see Leaving).
std::int16_t peer = 0;

// What the door's body leaves behind, however it is left: normally, or by the call's end
// unwinding through it (a hang-up, the time used up, the sysop's F9): the peer told "BYE", the
// records closed.
struct Leaving {
  ~Leaving() {
    if (peer != 0) DoorSendNodeMessage(peer, "BYE");
    if (DoorNodeMessagesDropped() > 0)  // another node flooded this one: the sysop should know
      DoorLog(
          DoorFormat("%d lines from other nodes were dropped", DoorNodeMessagesDropped()).view());
    DoorCloseDatabase(db);
    db = nullptr;
  }
};

// The other node's caller's name, or "" once it is gone from the list.
Str255 NameOf(std::int16_t node) {
  DoorNode nodes[kDoorMaxListedNodes];
  int n = DoorListNodes(nodes, kDoorMaxListedNodes);
  for (int i = 0; i < n; ++i)
    if (nodes[i].node == node) return nodes[i].name;
  return "";
}

// A line of the screen (at row with ANSI, else a line of its own): the door's own markup, then
// a text from a caller shown as it is (its braces never change colours), then markup again.
// The caller's cursor is put back where it was (on the board).
void Line(int row, const Str255& markup, const Str255& text = {}, const Str255& after = {}) {
  DoorSaveCursor();
  DoorGotoXY(1, row);
  DoorWriteMarkup(markup);
  DoorWrite(text);
  DoorWriteMarkup(after);
  DoorClearToEndOfLine();
  DoorRestoreCursor();
  if (!DoorCallerHasAnsi()) DoorWriteLn("");
}

// A message that is not the answer a wait looks for: a challenge is answered "BUSY", a line
// of chat shown on row (the protocol's other words from a node not engaged are dropped).
void Aside(const DoorNodeMessage& m, int row) {
  int square;
  Word word = ReadWord(m.text, square);
  if (word == Word::kChallenge) DoorSendNodeMessage(m.fromNode, "BUSY");
  if (word == Word::kChat) Line(row, DoorFormat("{10}Node %d: {7}", m.fromNode), m.text);
}

// ---- The game ----------------------------------------------------------------------------

constexpr int kBoardX = 30, kBoardY = 4, kStatusRow = 12, kChatRow = 13, kTimeRow = 14;

struct Game {
  Board board;
  char mine = 'X', turn = 'X';
  int cursor = 4;  // the square the arrow keys are on, 0..8
  Str255 opponent;
};

void DrawBoard(const Game& g) {
  bool ansi = DoorCallerHasAnsi();
  DoorColor(9, 0);
  if (ansi) DoorBox(kBoardX, kBoardY, 13, 7, BoxLine::kDouble);  // plain: the numbers alone
  if (!ansi) DoorWriteLn("");
  for (int row = 0; row < 3; ++row) {
    DoorGotoXY(kBoardX + 1, kBoardY + 1 + 2 * row);
    for (int col = 0; col < 3; ++col) {
      int i = row * 3 + col;
      char mark = g.board.cells[i];
      bool bar = ansi && i == g.cursor && g.turn == g.mine;
      DoorColor(bar ? 15 : mark == 'X' ? 14 : mark == 'O' ? 11 : 8, bar ? 1 : 0);
      DoorPrintf(" %c ", mark == ' ' ? '1' + i : mark);
      DoorColor(9, 0);
      if (col < 2) DoorWrite(ansi ? "\xB3" : "|");
    }
    if (!ansi) DoorWriteLn("");
    if (row == 2) break;
    DoorGotoXY(kBoardX + 1, kBoardY + 2 + 2 * row);
    DoorWrite(ansi ? "\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC5\xC4\xC4\xC4" : "---+---+---");
    if (!ansi) DoorWriteLn("");
  }
  DoorColor(7, 0);
  if (g.turn == g.mine)
    Line(kStatusRow, DoorFormat("{15}Your move (%c): %s, Q gives up.", g.mine,
                                ansi ? "arrows and Enter, or 1-9" : "type 1-9"));
  else
    Line(kStatusRow, "{7}Waiting for ", g.opponent, "'s move...");
}

// Ends the game with text. With record this node records it, as the node that saw the end
// first (the last move's, or the one left behind): won, lost or a draw for its caller.
void GameOver(Game& g, const char* text, bool record, bool won, bool draw) {
  peer = 0;
  DrawBoard(g);
  Line(kStatusRow, text);
  if (record) {
    const Str255& me = DoorCallerName();
    RecordGame(db, won || draw ? me : g.opponent, won || draw ? g.opponent : me, draw);
  }
}

// The result of the board after a move; true when it ended the game.
bool Finished(Game& g, bool myMove) {
  char outcome = Outcome(g.board);
  if (outcome == 0) return false;
  if (outcome == 'D')
    GameOver(g, "{14}A draw!", myMove, false, true);
  else if (outcome == g.mine)
    GameOver(g, "{10}You win!", myMove, true, false);
  else
    GameOver(g, "{12}You lose.", myMove, false, false);
  return true;
}

void Play(std::int16_t other, char mine) {
  Game g;
  g.mine = mine;
  g.opponent = NameOf(other);
  DoorClearScreen();
  DoorPrintf("{15,1} Duel {7,0}  You play %c against {14}%.*s{7} (node %d).\r\n", mine,
             static_cast<int>(g.opponent.size()), g.opponent.data, other);
  DrawBoard(g);
  int shownMinutes = -1;
  for (;;) {
    if (DoorTimeLeft() != shownMinutes) {
      shownMinutes = DoorTimeLeft();
      Line(kTimeRow, DoorFormat("{14}%d minutes left.{7}", shownMinutes));
    }
    DoorKey key = DoorReadKey(1000);
    // Gone from the list without a word (its "BYE", sent as it ended, is taken first: keys come
    // before messages, so one may wait behind a key).
    if (!DoorNodeMessageWaiting() && NameOf(other).empty())
      return GameOver(g, "{10}Your opponent was cut off: you win!", true, true, false);
    if (key.kind == DoorKeyKind::kMessage) {
      DoorNodeMessage m;
      while (DoorTakeNodeMessage(m)) {
        int square;
        Word word = m.fromNode == other ? ReadWord(m.text, square) : Word::kChat;
        if (word == Word::kBye)
          return GameOver(g, "{10}Your opponent left: you win!", true, true, false);
        if (word == Word::kMove && g.turn != g.mine && Place(g.board, square, g.turn)) {
          g.turn = g.mine;
          Line(kChatRow, "{11}", g.opponent, DoorFormat(" took square %d.", square));
          if (Finished(g, false)) return;
          DrawBoard(g);
        } else if (word != Word::kMove) {
          Aside(m, kChatRow);
        }
      }
      continue;
    }
    if (key.kind != DoorKeyKind::kChar && key.kind != DoorKeyKind::kUp &&
        key.kind != DoorKeyKind::kDown && key.kind != DoorKeyKind::kLeft &&
        key.kind != DoorKeyKind::kRight)
      continue;
    if (key.ch == 'q' || key.ch == 'Q') {
      DoorSendNodeMessage(other, "BYE");
      return GameOver(g, "{12}You gave up: you lose.", false, false, false);
    }
    if (g.turn != g.mine) {
      if (key.kind == DoorKeyKind::kChar) Line(kChatRow, "{12}It is not your move yet.");
      continue;
    }
    int square = 0;
    if (key.kind == DoorKeyKind::kUp) g.cursor = (g.cursor + 6) % 9;
    if (key.kind == DoorKeyKind::kDown) g.cursor = (g.cursor + 3) % 9;
    if (key.kind == DoorKeyKind::kLeft) g.cursor = g.cursor / 3 * 3 + (g.cursor + 2) % 3;
    if (key.kind == DoorKeyKind::kRight) g.cursor = g.cursor / 3 * 3 + (g.cursor + 1) % 3;
    if (key.ch >= '1' && key.ch <= '9') square = key.ch - '0';
    if (key.ch == '\r' || key.ch == ' ') square = g.cursor + 1;
    if (square == 0) {
      DrawBoard(g);
      continue;
    }
    if (!Place(g.board, square, g.mine)) {
      Line(kChatRow, "{12}That square is taken.");
      continue;
    }
    g.cursor = square - 1;
    DoorSendNodeMessage(other, DoorFormat("MOVE %d", square));
    g.turn = g.mine == 'X' ? 'O' : 'X';
    if (Finished(g, true)) return;
    DrawBoard(g);
  }
}

// ---- The lobby and the challenges ---------------------------------------------------------

constexpr int kAskRow = 22, kAsideRow = 23;

// Asks other for a game and waits for the answer (Q gives up); plays X when it accepts.
void Challenge(std::int16_t other) {
  Str255 name = NameOf(other);
  peer = other;
  DoorSendNodeMessage(other, "CHALLENGE");
  Line(kAskRow, "{11}Waiting for ", name, " to answer (Q gives up)...");
  const char* outcome = " left.";
  for (;;) {
    DoorKey key = DoorReadKey(1000);
    if (key.kind == DoorKeyKind::kChar && (key.ch == 'q' || key.ch == 'Q')) {
      DoorSendNodeMessage(other, "BYE");
      outcome = " was not asked after all.";
      break;
    }
    if (NameOf(other).empty()) break;
    DoorNodeMessage m;
    int square;
    Word word = Word::kChat;
    while (word == Word::kChat && key.kind == DoorKeyKind::kMessage && DoorTakeNodeMessage(m)) {
      word = m.fromNode == other ? ReadWord(m.text, square) : Word::kChat;
      if (word == Word::kChat || word == Word::kChallenge) Aside(m, kAsideRow);
    }
    if (word == Word::kAccept) return Play(other, 'X');
    if (word == Word::kDecline) outcome = " declined.";
    if (word == Word::kBusy) outcome = " is busy in another game.";
    if (word == Word::kDecline || word == Word::kBusy || word == Word::kBye) break;
  }
  peer = 0;
  Line(kAskRow, "{12}", name, outcome);
}

// other challenged this node: Y plays O, N declines.
void Answer(std::int16_t other) {
  Str255 name = NameOf(other);
  peer = other;
  Line(kAskRow, "{14}", name, " challenges you! Play? [Y/N]");
  const char* outcome = " took the challenge back.";
  for (;;) {
    DoorKey key = DoorReadKey(1000);
    char c = key.kind == DoorKeyKind::kChar ? static_cast<char>(key.ch & ~0x20) : 0;
    if (c == 'Y') {
      DoorSendNodeMessage(other, "ACCEPT");
      return Play(other, 'O');
    }
    if (c == 'N') {
      DoorSendNodeMessage(other, "DECLINE");
      outcome = " was declined.";
      break;
    }
    if (NameOf(other).empty()) break;
    DoorNodeMessage m;
    int square;
    bool bye = false;
    while (!bye && key.kind == DoorKeyKind::kMessage && DoorTakeNodeMessage(m)) {
      bye = m.fromNode == other && ReadWord(m.text, square) == Word::kBye;
      if (!bye) Aside(m, kAsideRow);
    }
    if (bye) break;
  }
  peer = 0;
  Line(kAskRow, "{12}", name, outcome);
}

// Waits for a key after a game or a challenge; a challenge meanwhile is answered "BUSY".
void Pause() {
  Line(kAsideRow, "{7}Press a key for the lobby.");
  for (;;) {
    DoorKey key = DoorReadKey(-1);
    if (key.kind != DoorKeyKind::kMessage) return;
    DoorNodeMessage m;
    while (DoorTakeNodeMessage(m)) Aside(m, kAskRow);
  }
}

// The lobby: the top ten, the other callers online (a digit challenges one), Q leaves.
void Lobby() {
  DoorNode nodes[kDoorMaxListedNodes];
  std::int16_t others[5];  // the first five others: rows 16 to 20
  int shown = -1, count = 0;
  for (;;) {
    DoorNode listed[kDoorMaxListedNodes];
    int n = DoorListNodes(listed, kDoorMaxListedNodes);
    bool changed = n != shown;
    for (int i = 0; !changed && i < n; ++i) changed = listed[i].node != nodes[i].node;
    if (changed) {  // the screen drawn again as callers come and go
      shown = n;
      for (int i = 0; i < n; ++i) nodes[i] = listed[i];
      DoorClearScreen();
      DoorWriteMarkup("{15,1} Duel: noughts and crosses {7,0}\r\n\r\n");
      ShowTopTen(db);
      DoorWriteMarkup("\r\n{11}Callers online:{7}\r\n");
      count = 0;
      for (int i = 0; i < n && count < 5; ++i) {
        if (nodes[i].node == door.nodeNumber) continue;
        others[count++] = nodes[i].node;
        DoorPrintf("  {15}%d{7}. %.*s (node %d)\r\n", count, static_cast<int>(nodes[i].name.size()),
                   nodes[i].name.data, nodes[i].node);
      }
      if (count == 0) DoorWriteLn("  nobody yet: wait here to be challenged.");
      DoorWriteMarkup("\r\n{14}A number challenges that caller; Q leaves.{7}\r\n");
    }
    DoorKey key = DoorReadKey(1000);
    if (key.kind == DoorKeyKind::kChar && (key.ch == 'q' || key.ch == 'Q')) return;
    int pick = key.kind == DoorKeyKind::kChar ? key.ch - '0' : 0;
    std::int16_t other = pick >= 1 && pick <= count ? others[pick - 1] : 0;
    DoorNodeMessage m;
    while (other == 0 && key.kind == DoorKeyKind::kMessage && DoorTakeNodeMessage(m)) {
      int square;
      if (ReadWord(m.text, square) == Word::kChallenge) {
        Answer(m.fromNode);
        other = -1;
      } else {
        Aside(m, kAsideRow);
      }
    }
    if (other > 0) Challenge(other);
    if (other == 0) continue;
    Pause();  // the lobby, drawn afresh after, shows the top ten with the game's result
    shown = -1;
  }
}

}  // namespace

void Duel() {
  // The nodes' folder: --nodes=DIR, else duel-nodes in the working directory (DOOR_NODES wins).
  // Named here, as the door's own options are read only once RunDoor runs; joined at once.
  const char* folder = quenlow::DoorOptionValue("nodes");
  if (quenlow::DoorOption("nodes") && !(folder && *folder)) {
    DoorWriteLn("--nodes needs a folder: --nodes=DIR");
    return;
  }
  DoorUseNodeMessages(folder && *folder ? folder : "duel-nodes");
  if (const char* data = quenlow::DoorOptionValue("data")) DoorSetDataFolder(data);
  db = OpenRecords();
  DoorLog(DoorFormat("records in %s/duel.db", DoorDataFolder()).view());
  Leaving leaving;
  Lobby();
}
