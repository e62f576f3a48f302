// Noughts and crosses: the board, its rules, and the words two nodes say to each other.
#pragma once

#include <quenlow/str255.h>

// The nine squares, 1 to 9 in reading order (cells[0] is square 1): ' ', 'X' or 'O'.
struct Board {
  char cells[9] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
};

// Puts mark on square 1..9; false, the board unchanged, for a square off the board or taken.
bool Place(Board& board, int square, char mark);
// 'X' or 'O' once that mark holds a row, a column or a diagonal; 'D' for a full board without
// one (a draw); 0 while the game goes on.
char Outcome(const Board& board);

// The protocol between two nodes, one line a message: "CHALLENGE" asks for a game, "ACCEPT",
// "DECLINE" or "BUSY" answers it, "MOVE n" places the sender's mark on square n, "BYE" leaves
// (a game left is lost). Any other line is chat.
enum class Word { kChallenge, kAccept, kDecline, kBusy, kMove, kBye, kChat };
// The word a line says; for kMove its square (1..9) in square.
Word ReadWord(const Str255& line, int& square);
