#include "game.h"

bool Place(Board& board, int square, char mark) {
  if (square < 1 || square > 9 || board.cells[square - 1] != ' ') return false;
  board.cells[square - 1] = mark;
  return true;
}

char Outcome(const Board& board) {
  static const int kLines[8][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {0, 3, 6},
                                   {1, 4, 7}, {2, 5, 8}, {0, 4, 8}, {2, 4, 6}};
  const char* c = board.cells;
  for (const auto& l : kLines)
    if (c[l[0]] != ' ' && c[l[0]] == c[l[1]] && c[l[1]] == c[l[2]]) return c[l[0]];
  for (char cell : board.cells)
    if (cell == ' ') return 0;
  return 'D';
}

Word ReadWord(const Str255& line, int& square) {
  square = 0;
  std::string_view text = line.view();
  if (text == "CHALLENGE") return Word::kChallenge;
  if (text == "ACCEPT") return Word::kAccept;
  if (text == "DECLINE") return Word::kDecline;
  if (text == "BUSY") return Word::kBusy;
  if (text == "BYE") return Word::kBye;
  if (text.size() == 6 && text.starts_with("MOVE ") && text[5] >= '1' && text[5] <= '9') {
    square = text[5] - '0';
    return Word::kMove;
  }
  return Word::kChat;
}
