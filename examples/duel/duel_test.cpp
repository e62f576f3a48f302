// The duel's tests, on the door kit's test kit alone: the game's rules as plain functions, and
// each screen with the door on node 1 and its opponent, node 2, played by the test
// (quenlow::testing::StartTestNode). Each test runs in a folder of its own (the records and the
// nodes' folder are in the working directory).
#include "duel.h"

#include <gtest/gtest.h>
#include <quenlow/database.h>
#include <quenlow/testing.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game.h"

namespace kit = quenlow::testing;
namespace fs = std::filesystem;

namespace {

Board Played(const char* squares) {  // X and O by turns, X first, on the squares given
  Board b;
  char mark = 'X';
  for (const char* s = squares; *s; ++s, mark = mark == 'X' ? 'O' : 'X')
    EXPECT_TRUE(Place(b, *s - '0', mark)) << squares;
  return b;
}

TEST(GameTest, ARowAColumnOrADiagonalWins) {
  struct Case {
    const char* squares;
    char outcome;
  } cases[] = {{"14253", 'X'},     {"142596", 'O'}, {"12437", 'X'}, {"123548", 'O'},
               {"12539", 'X'},     {"31527", 'X'},  {"", 0},        {"15", 0},
               {"123546879", 'D'}, {"12354687", 0}};
  for (const Case& c : cases) EXPECT_EQ(Outcome(Played(c.squares)), c.outcome) << c.squares;
}

TEST(GameTest, ATakenOrMissingSquareIsRefusedAndTheBoardKept) {
  Board b = Played("5");
  for (int square : {5, 0, 10, -1}) {
    Board before = b;
    EXPECT_FALSE(Place(b, square, 'O')) << square;
    EXPECT_EQ(std::string(b.cells, 9), std::string(before.cells, 9));
  }
  EXPECT_TRUE(Place(b, 1, 'O'));
}

TEST(GameTest, TheWordsOfTheProtocol) {
  struct Case {
    const char* line;
    Word word;
    int square;
  } cases[] = {{"CHALLENGE", Word::kChallenge, 0},
               {"ACCEPT", Word::kAccept, 0},
               {"DECLINE", Word::kDecline, 0},
               {"BUSY", Word::kBusy, 0},
               {"BYE", Word::kBye, 0},
               {"MOVE 5", Word::kMove, 5},
               {"MOVE 9", Word::kMove, 9},
               {"MOVE 0", Word::kChat, 0},
               {"MOVE 55", Word::kChat, 0},
               {"move 5", Word::kChat, 0},
               {"hello there", Word::kChat, 0},
               {"BYE now", Word::kChat, 0}};
  for (const Case& c : cases) {
    int square = -1;
    EXPECT_EQ(ReadWord(c.line, square), c.word) << c.line;
    EXPECT_EQ(square, c.square) << c.line;
  }
}

}  // namespace
