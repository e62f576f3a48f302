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

namespace {

constexpr const char* kLobby = "A number challenges that caller; Q leaves.";
constexpr const char* kAsked = "to answer (Q gives up)...";
constexpr const char* kMyMove = "Your move (";
constexpr const char* kTheirMove = "Waiting for Bob Rival's move...";
constexpr const char* kBackToLobby = "Press a key for the lobby.";

// What the test node (Bob Rival, node 2) was sent, as it arrived.
std::vector<std::string> heard;
void Hear() {
  for (std::string& line : kit::TestNodeReceived()) heard.push_back(line);
}

// The door on node 1, in a folder of its own with its records and the nodes' folder; its
// opponent is the test node.
class DuelScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/duel-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    previous_ = fs::current_path();
    fs::current_path(dir_);
    unsetenv("DOOR_NODES");
    unsetenv("DOOR_DATA");
    kit::ResetDoor();
    heard.clear();
    ASSERT_TRUE(kit::StartTestNode("duel-nodes", 2, "Bob Rival"));
  }
  void TearDown() override {
    kit::ResetDoor();
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  static kit::ScriptedRun Run(std::vector<kit::Step> steps, bool ansi = true) {
    kit::StartCaller({.name = "Ann Lee", .ansi = ansi, .minutesLeft = 45, .node = 1});
    return kit::RunScripted({.name = "duel", .version = "1.0", .body = Duel}, std::move(steps));
  }

  fs::path dir_, previous_;
};

// Each caller's wins, losses and draws in duel.db, as "name w l d" by name.
std::vector<std::string> Records() {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2("duel.db", &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, "SELECT name || ' ' || wins || ' ' || losses || ' ' || draws FROM player ORDER BY name",
        [](void* out, int, char** values, char**) {
          static_cast<std::vector<std::string>*>(out)->push_back(values[0]);
          return 0;
        },
        &rows, nullptr);
  }
  sqlite3_close(db);
  return rows;
}

// The board as the sysop's screen shows it, squares 1 to 9 (a digit: empty).
std::string BoardShown() {
  std::string board;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) board.push_back(kit::CharAt(32 + 4 * col, 5 + 2 * row));
  return board;
}

// The test node's moves and answers, each in the door's wait.
template <const char* kText>
void NodeSays() {
  Hear();
  EXPECT_TRUE(kit::TestNodeSends(1, kText)) << kText;
}
constexpr char kAccept[] = "ACCEPT", kChallenge[] = "CHALLENGE", kBye[] = "BYE",
               kDecline[] = "DECLINE", kMove1[] = "MOVE 1", kMove2[] = "MOVE 2",
               kMove3[] = "MOVE 3", kMove5[] = "MOVE 5", kMove6[] = "MOVE 6", kMove7[] = "MOVE 7",
               kChat[] = "good luck";

// Ann challenges Bob; Bob accepts; Ann plays X.
std::vector<kit::Step> AnnChallenges() {
  return {kit::CallerSends("1", "Bob Rival (node 2)"), kit::AtIdle(NodeSays<kAccept>, kAsked)};
}

std::vector<kit::Step> operator+(std::vector<kit::Step> a, const std::vector<kit::Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(DuelScreenTest, TheLobbyShowsTheTopTenAndWhoIsOnlineAndQLeaves) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open("duel.db", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE player(name TEXT PRIMARY KEY, wins INTEGER NOT NULL DEFAULT "
                         "0, losses INTEGER NOT NULL DEFAULT 0, draws INTEGER NOT NULL DEFAULT 0);"
                         "INSERT INTO player VALUES('Cara Top', 1, 0, 0), ('Dan Best', 3, 1, 2)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  kit::ScriptedRun run = Run({kit::CallerSends("q", kLobby)});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(kit::ScreenRow(1), " Duel: noughts and crosses");
  EXPECT_EQ(kit::ScreenRow(3).substr(0, 7), "Top ten");
  EXPECT_EQ(kit::ScreenRow(4), "Dan Best                            3      1      2");
  EXPECT_EQ(kit::ScreenRow(5), "Cara Top                            1      0      0");
  EXPECT_EQ(kit::ScreenRow(8), "  1. Bob Rival (node 2)");  // Ann herself is not listed
  EXPECT_TRUE(heard.empty());
}

TEST_F(DuelScreenTest, AChallengeAcceptedIsPlayedToAWinAndRecordedOnce) {
  kit::ScriptedRun run = Run(
      AnnChallenges() +
      std::vector<kit::Step>{
          kit::CallerSends("5", kMyMove), kit::AtIdle(NodeSays<kMove1>, kTheirMove),
          kit::CallerSends("3"), kit::AtIdle(NodeSays<kMove2>),
          kit::AtIdle([] { EXPECT_EQ(BoardShown(), "OOX4X6789"); }), kit::CallerSends("7"),
          kit::AtIdle(Hear, kBackToLobby), kit::CallerSends(" "), kit::CallerSends("q", kLobby)});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(heard, (std::vector<std::string>{"CHALLENGE", "MOVE 5", "MOVE 3", "MOVE 7"}));
  EXPECT_NE(run.sent.find("You win!"), std::string::npos);
  EXPECT_EQ(Records(), (std::vector<std::string>{"Ann Lee 1 0 0", "Bob Rival 0 1 0"}));
  EXPECT_EQ(kit::ScreenRow(4), "Ann Lee                             1      0      0");  // the lobby
}

TEST_F(DuelScreenTest, ADrawOnTheCallersLastMoveIsRecordedForBoth) {
  // X 1 3 4 8 9, O 2 5 6 7: nobody holds a line.
  kit::ScriptedRun run =
      Run(AnnChallenges() +
          std::vector<kit::Step>{
              kit::CallerSends("1", kMyMove), kit::AtIdle(NodeSays<kMove2>, kTheirMove),
              kit::CallerSends("3"), kit::AtIdle(NodeSays<kMove5>), kit::CallerSends("4"),
              kit::AtIdle(NodeSays<kMove6>), kit::CallerSends("8"), kit::AtIdle(NodeSays<kMove7>),
              kit::CallerSends("9"), kit::CallerSends(" ", kBackToLobby),
              kit::CallerSends("q", kLobby)});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.sent.find("A draw!"), std::string::npos);
  EXPECT_EQ(Records(), (std::vector<std::string>{"Ann Lee 0 0 1", "Bob Rival 0 0 1"}));
}

TEST_F(DuelScreenTest, ChallengedTheCallerPlaysOAndTheOthersWinningMoveIsRecordedThere) {
  kit::ScriptedRun run = Run(
      {kit::AtIdle(NodeSays<kChallenge>, kLobby), kit::CallerSends("y", "challenges you! Play?"),
       kit::AtIdle(NodeSays<kMove1>, kTheirMove), kit::CallerSends("4", kMyMove),
       kit::AtIdle(NodeSays<kMove2>), kit::CallerSends("5"), kit::AtIdle(NodeSays<kMove3>),
       kit::AtIdle(Hear, kBackToLobby), kit::CallerSends(" "), kit::CallerSends("q", kLobby)});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(heard, (std::vector<std::string>{"ACCEPT", "MOVE 4", "MOVE 5"}));
  EXPECT_NE(run.sent.find("You lose."), std::string::npos);
  EXPECT_TRUE(Records().empty());  // the node of the last move records the game
}

TEST_F(DuelScreenTest, AChallengeDeclinedSaysSo) {
  kit::ScriptedRun run =
      Run({kit::CallerSends("1", "Bob Rival (node 2)"), kit::AtIdle(NodeSays<kDecline>, kAsked),
           kit::CallerSends(" ", kBackToLobby), kit::CallerSends("q", kLobby)});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.sent.find("Bob Rival declined."), std::string::npos);
  EXPECT_TRUE(Records().empty());
}

TEST_F(DuelScreenTest, AnOpponentWhoLeavesOrIsCutOffLosesTheGame) {
  struct Case {
    void (*leaves)();
    const char* told;
  } cases[] = {{NodeSays<kBye>, "Your opponent left: you win!"},
               // Gone from the list without a word: seen at the door's next look, within a second.
               {[] {
                  kit::StopTestNode();
                  kit::AdvanceSeconds(1);
                },
                "Your opponent was cut off: you win!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    TearDown();
    SetUp();
    kit::ScriptedRun run = Run(
        AnnChallenges() +
        std::vector<kit::Step>{kit::CallerSends("5", kMyMove), kit::AtIdle(c.leaves, kTheirMove),
                               kit::CallerSends(" ", kBackToLobby), kit::CallerSends("q", kLobby)});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.sent.find(c.told), std::string::npos);
    EXPECT_EQ(Records(), (std::vector<std::string>{"Ann Lee 1 0 0", "Bob Rival 0 1 0"}));
  }
}

TEST_F(DuelScreenTest, ACallerWhoHangsUpOrGivesUpTellsTheOtherNodeBye) {
  for (bool hangUp : {true, false}) {
    SCOPED_TRACE(hangUp);
    TearDown();
    SetUp();
    kit::ScriptedRun run =
        Run(AnnChallenges() +
            std::vector<kit::Step>{hangUp ? kit::CarrierOff() : kit::CallerSends("q", kMyMove),
                                   kit::AtIdle(Hear, hangUp ? "" : kBackToLobby),
                                   kit::CallerSends(" "), kit::CallerSends("q", kLobby)});
    Hear();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.returned, !hangUp);
    EXPECT_EQ(heard, (std::vector<std::string>{"CHALLENGE", "BYE"}));
    EXPECT_TRUE(Records().empty());  // the node left behind records its win
  }
}

TEST_F(DuelScreenTest, MovesOutOfTurnOnATakenSquareOrFromTheOtherOutOfTurnAreRefused) {
  kit::ScriptedRun run =
      Run(AnnChallenges() +
          std::vector<kit::Step>{
              // The arrows move the bar from the centre; Enter places X there.
              kit::CallerSends("\x1b[A", kMyMove), kit::CallerSends("\x1b[D"),
              kit::CallerSends("\r"), kit::AtIdle(NodeSays<kMove1>, kTheirMove),  // taken: ignored
              kit::AtIdle(NodeSays<kChat>), kit::CallerSends("9"),
              kit::AtIdle([] { EXPECT_EQ(BoardShown(), "X23456789"); }),
              kit::AtIdle(NodeSays<kMove5>), kit::CallerSends("5"),
              kit::AtIdle([] { EXPECT_EQ(BoardShown(), "X234O6789"); }), kit::CallerSends("q"),
              kit::CallerSends(" ", kBackToLobby), kit::CallerSends("q", kLobby)});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.sent.find("Node 2: "), std::string::npos);
  EXPECT_NE(run.sent.find("good luck"), std::string::npos);
  EXPECT_NE(run.sent.find("It is not your move yet."), std::string::npos);
  EXPECT_NE(run.sent.find("That square is taken."), std::string::npos);
  EXPECT_NE(run.sent.find("You gave up: you lose."), std::string::npos);
}

TEST_F(DuelScreenTest, TheTimeLeftTicksWhileTheCallerWaitsForTheOther) {
  kit::ScriptedRun run = Run(
      AnnChallenges() +
      std::vector<kit::Step>{kit::CallerSends("5", kMyMove),
                             kit::AtIdle([] { kit::AdvanceSeconds(60); }, kTheirMove),
                             kit::AtIdle([] { EXPECT_EQ(kit::ScreenRow(14), "44 minutes left."); },
                                         "44 minutes left."),
                             kit::CallerSends("q"), kit::CallerSends(" ", kBackToLobby),
                             kit::CallerSends("q", kLobby)});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.sent.find("45 minutes left."), std::string::npos);
}

TEST_F(DuelScreenTest, APlainCallerGetsANumberedBoardAndTypesADigit) {
  kit::ScriptedRun run = Run(
      {kit::CallerSends("1", "Bob Rival (node 2)"), kit::AtIdle(NodeSays<kAccept>, kAsked),
       kit::CallerSends("5", "Your move (X): type 1-9"), kit::AtIdle(Hear, kTheirMove),
       kit::CallerSends("q"), kit::CallerSends(" ", kBackToLobby), kit::CallerSends("q", kLobby)},
      false);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.sent.find('\x1b'), std::string::npos);
  EXPECT_NE(run.sent.find(" 1 | 2 | 3 \r\n---+---+---\r\n 4 | X | 6 \r\n"), std::string::npos)
      << run.sent;
  EXPECT_EQ(heard, (std::vector<std::string>{"CHALLENGE", "MOVE 5"}));
}

}  // namespace
