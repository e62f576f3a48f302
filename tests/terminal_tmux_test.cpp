// The local screen in a real terminal: screen_demo runs inside tmux, on a private server
// socket; the tests compare what tmux shows (characters and colours) with the screen put into
// video memory, check the PC keys decoded from key sequences, and that the terminal is put
// back on every kind of end.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/temp_dir.h"

namespace {

std::string Run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool HaveTmux() {
  return std::system("tmux -V >/dev/null 2>&1") == 0;
}

// One tmux server of our own, killed at the end.
class Tmux {
 public:
  Tmux() : socket_("quenlow-screen-" + std::to_string(getpid())) {}
  ~Tmux() {
    Cmd("kill-server");
    if (!socketPath_.empty()) unlink(socketPath_.c_str());  // the server leaves its socket file
  }
  std::string Cmd(const std::string& args) {
    return Run("tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null");
  }
  void Start(const std::string& shellCommand, int cols, int rows) {
    Cmd("kill-server");
    Cmd("new-session -d -s t -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " +
        Quote("TERM=xterm-256color; export TERM; " + shellCommand));
    Cmd("set-option -t t remain-on-exit on");
    socketPath_ = Display("#{socket_path}");
  }
  std::string Capture(bool escapes) {
    return Cmd(std::string("capture-pane -p ") + (escapes ? "-e -N " : "") + "-t t");
  }
  std::string Display(const std::string& format) {
    std::string s = Cmd("display-message -p -t t " + Quote(format));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  void Keys(const std::string& args) { Cmd("send-keys -t t " + args); }
  // Waits (real time: tmux is a real peer) until the pane shows text.
  bool WaitFor(const std::string& text, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 20) {
      if (Capture(false).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  std::string socket_;
  std::string socketPath_;
};

bool WaitForFile(const std::string& path, const std::string& text, int ms = 5000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (ReadFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A cell as tmux shows it: the character (UTF-8) and the colours as 16-colour indexes
// (-1 the terminal's default).
struct Cell {
  std::string ch;
  int fg = -1, bg = -1;
  bool blink = false;
};

// Reads capture-pane -e output into rows of cells, following the SGR sequences tmux writes.
std::vector<std::vector<Cell>> ParseCapture(const std::string& text) {
  std::vector<std::vector<Cell>> rows(1);
  Cell pen;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = text.find_first_of("ABCDEFGHJKSTfhlmnsu", i + 2);
      if (end == std::string::npos) break;
      if (text[end] == 'm') {
        std::vector<int> ps;
        std::stringstream s(text.substr(i + 2, end - i - 2));
        std::string part;
        while (std::getline(s, part, ';')) ps.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
        if (ps.empty()) ps.push_back(0);
        for (std::size_t k = 0; k < ps.size(); ++k) {
          int p = ps[k];
          if (p == 0)
            pen = Cell{};
          else if (p == 5)
            pen.blink = true;
          else if (p == 25)
            pen.blink = false;
          else if (p >= 30 && p <= 37)
            pen.fg = p - 30;
          else if (p >= 90 && p <= 97)
            pen.fg = p - 90 + 8;
          else if (p == 39)
            pen.fg = -1;
          else if (p >= 40 && p <= 47)
            pen.bg = p - 40;
          else if (p >= 100 && p <= 107)
            pen.bg = p - 100 + 8;
          else if (p == 49)
            pen.bg = -1;
          else if ((p == 38 || p == 48) && k + 2 < ps.size() && ps[k + 1] == 5) {
            (p == 38 ? pen.fg : pen.bg) = ps[k + 2];
            k += 2;
          }
        }
      }
      i = end + 1;
      continue;
    }
    std::size_t len = c < 0x80 ? 1 : (c < 0xE0 ? 2 : (c < 0xF0 ? 3 : 4));
    Cell cell = pen;
    cell.ch = text.substr(i, len);
    rows.back().push_back(cell);
    i += len;
  }
  return rows;
}

std::string RowText(const std::vector<std::vector<Cell>>& rows, std::size_t row) {
  std::string s;
  if (row < rows.size())
    for (const Cell& c : rows[row]) s += c.ch;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
int TerminalFg(int pc) {
  return kAnsiOfPc[pc & 7] + ((pc & 8) ? 8 : 0);
}

class TerminalTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed: the terminal tests need it";
  }
  testing_support::TempDir dir;
  std::string demo = QUENLOW_SCREEN_DEMO;
};

TEST_F(TerminalTmuxTest, ShowsTheScreenWithItsCharactersAndColours) {
  Tmux tmux;
  tmux.Start(demo + " paint", 80, 25);
  ASSERT_TRUE(tmux.WaitFor("Status bar")) << tmux.Capture(false);
  std::vector<std::vector<Cell>> rows = ParseCapture(tmux.Capture(true));
  ASSERT_GE(rows.size(), 25u);

  EXPECT_EQ(RowText(rows, 0), "╔══════════════════╗");
  EXPECT_EQ(RowText(rows, 1), "║ Box │ ─┼█░▒▓     ║");
  EXPECT_EQ(RowText(rows, 2), "╚══════════════════╝");
  EXPECT_EQ(rows[0][0].fg, 15);
  EXPECT_EQ(rows[0][0].bg, 4);
  EXPECT_EQ(rows[1][3].fg, 11);  // yellow on blue
  EXPECT_EQ(rows[1][3].bg, 4);

  for (int bg = 0; bg < 8; ++bg) {
    EXPECT_EQ(RowText(rows, 4 + bg), "ABCDEFGHIJKLMNOP");
    for (int fg = 0; fg < 16; ++fg) {
      const Cell& c = rows[4 + bg][fg];
      EXPECT_EQ(c.fg, TerminalFg(fg)) << "fg " << fg << " bg " << bg;
      EXPECT_EQ(c.bg, kAnsiOfPc[bg]) << "fg " << fg << " bg " << bg;
      EXPECT_FALSE(c.blink);
    }
  }
  EXPECT_EQ(RowText(rows, 13), "Blink Still");
  EXPECT_TRUE(rows[13][0].blink);
  EXPECT_TRUE(rows[13][4].blink);
  EXPECT_FALSE(rows[13][6].blink);
  EXPECT_EQ(rows[13][0].fg, 11);
  EXPECT_EQ(RowText(rows, 15), "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂");
  EXPECT_EQ(RowText(rows, 17), "Çüé¢ßπ°■");
  EXPECT_EQ(RowText(rows, 24), " Status bar");
  EXPECT_EQ(rows[24][0].fg, 0);
  EXPECT_EQ(rows[24][0].bg, 7);
  ASSERT_EQ(rows[24].size(), 80u);
  EXPECT_EQ(rows[24][79].bg, 7);
  // The cursor where the console's cursor is: column 5, row 20.
  EXPECT_EQ(tmux.Display("#{cursor_x},#{cursor_y},#{cursor_flag}"), "4,19,1");
  tmux.Keys("q");
}

TEST_F(TerminalTmuxTest, KeySequencesBecomePcKeys) {
  Tmux tmux;
  std::string out = dir.path() + "/keys.txt";
  tmux.Start(demo + " keys " + out, 80, 25);
  ASSERT_TRUE(tmux.WaitFor("ready"));
  struct Step {
    const char* send;  // send-keys arguments
    const char* keys;  // the lines the demo writes
  } steps[] = {
      {"a", "61\n"},
      {"F1", "00 3b\n"},
      {"F2", "00 3c\n"},
      {"F5", "00 3f\n"},
      {"F6", "00 40\n"},
      {"F7", "00 41\n"},
      {"F9", "00 43\n"},
      {"F10", "00 44\n"},
      {"Home", "00 47\n"},
      {"End", "00 4f\n"},
      {"Up", "00 48\n"},
      {"Down", "00 50\n"},
      {"Left", "00 4b\n"},
      {"Right", "00 4d\n"},
      {"PPage", "00 49\n"},
      {"NPage", "00 51\n"},
      {"IC", "00 52\n"},
      {"DC", "00 53\n"},
      {"M-d", "00 20\n"},
      {"M-x", "00 2d\n"},
      {"Enter", "0d\n"},
      {"BSpace", "08\n"},
      {"Escape", "1b\n"},
      {"-l é", "82\n"},
      {"-H 1b 5b 31 31 7e", "00 3b\n"},  // rxvt F1
      {"-H 1b 5b 37 7e", "00 47\n"},     // rxvt Home
      {"-H 1b 5b 5b 41", "00 3b\n"},     // Linux console F1
      {"-H 1b 5b 5b 45", "00 3f\n"},     // Linux console F5
      {"-H 1b 4f 50", "00 3b\n"},        // VT220 F1
      {"-H 08", "08\n"},
  };
  std::string want;
  for (const Step& s : steps) {
    tmux.Keys(s.send);
    want += s.keys;
    // Each key on its own: an Esc needs its pause to be told from a sequence.
    EXPECT_TRUE(WaitForFile(out, want)) << s.send << "\n" << ReadFile(out);
  }
  tmux.Keys("q");
  EXPECT_EQ(ReadFile(out), want);
}

// The terminal's modes as stty reports them after the demo ended one way or another.
class TerminalRestoreTest : public TerminalTmuxTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(TerminalRestoreTest, TerminalIsPutBack) {
  std::string how = GetParam();
  Tmux tmux;
  std::string stty = dir.path() + "/stty.txt";
  std::string pidFile = dir.path() + "/pid.txt";
  tmux.Start("stty -a > " + stty + ".before; " + demo + " paint & echo $! > " + pidFile +
                 "; wait; stty -a > " + stty + "; echo AFTER; sleep 60",
             80, 30);
  ASSERT_TRUE(tmux.WaitFor("Status bar"));
  ASSERT_TRUE(WaitForFile(pidFile, "\n"));
  int pid = std::atoi(ReadFile(pidFile).c_str());
  ASSERT_GT(pid, 1);
  if (how == "q" || how == "z") {
    tmux.Keys(how);
  } else {
    int sig = how == "TERM" ? SIGTERM : how == "INT" ? SIGINT : SIGHUP;
    ASSERT_EQ(kill(pid, sig), 0);
  }
  ASSERT_TRUE(WaitForFile(stty, "speed")) << how;
  std::string after = ReadFile(stty);
  std::string before = ReadFile(stty + ".before");
  // The background job had no terminal modes of its own to leave behind: the modes are those
  // from before it started, in particular echo and line editing back on.
  EXPECT_NE(after.find(" icanon"), std::string::npos) << how;
  EXPECT_EQ(after.find("-icanon"), std::string::npos) << how;
  EXPECT_NE(after.find(" echo "), std::string::npos) << how;
  EXPECT_EQ(after, before) << how;
  ASSERT_TRUE(tmux.WaitFor("AFTER"));
  // What the door showed last stays on the screen, not scrolled; the cursor is shown where the
  // program left it, so the shell's next line starts there.
  std::string screen = tmux.Capture(false);
  EXPECT_NE(screen.find("Status bar"), std::string::npos) << how;
  EXPECT_NE(screen.find("ABCDEFGHIJKLMNOP"), std::string::npos) << how;
  EXPECT_EQ(tmux.Display("#{cursor_flag}"), "1") << how;
  std::vector<std::vector<Cell>> rows = ParseCapture(tmux.Capture(true));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_NE(RowText(rows, 0).find("\u2554"), std::string::npos) << how << "\n" << screen;  // ╔
  // Plain colours again: AFTER is drawn in the terminal's default colours.
  bool found = false;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string text = RowText(rows, r);
    std::size_t at = text.find("AFTER");
    if (at == std::string::npos || text.find("AFTER") != text.rfind("AFTER")) continue;
    found = true;
    std::size_t col = 0;  // the cell of the A: count the characters before it
    for (std::size_t i = 0; i < at; ++i)
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++col;
    EXPECT_EQ(rows[r][col].fg, -1) << how;
    EXPECT_EQ(rows[r][col].bg, -1) << how;
  }
  EXPECT_TRUE(found) << how << "\n" << screen;
}

// Named by how the demo ends: the key "q" or "z", or the signal sent to it.
std::string EndName(const ::testing::TestParamInfo<const char*>& info) {
  std::string how = info.param;
  return how.size() == 1 ? "key_" + how : "SIG" + how;
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, TerminalRestoreTest,
                         ::testing::Values("q", "TERM", "INT", "HUP", "z"), EndName);

TEST_F(TerminalTmuxTest, HangUpOfAStdioCallerIsNoEndOfTheDoor) {
  // With the caller on standard input and output (here redirected away from the terminal, which
  // stays the sysop's), SIGHUP is the caller hanging up: the door meets it as lost carrier in
  // its own time, the local screen stays.
  Tmux tmux;
  std::string pidFile = dir.path() + "/pid.txt";
  std::string stty = dir.path() + "/stty.txt";
  tmux.Start("DOOR_COM1=stdio " + demo + " paint < /dev/null > " + dir.path() +
                 "/caller.out & echo $! > " + pidFile + "; wait; stty -a > " + stty + "; sleep 60",
             80, 30);
  ASSERT_TRUE(tmux.WaitFor("Status bar"));
  ASSERT_TRUE(WaitForFile(pidFile, "\n"));
  int pid = std::atoi(ReadFile(pidFile).c_str());
  ASSERT_GT(pid, 1);
  ASSERT_EQ(kill(pid, SIGHUP), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(kill(pid, 0), 0) << "the door ended on the caller's hang-up";
  tmux.Keys("q");
  ASSERT_TRUE(WaitForFile(stty, "speed"));
  EXPECT_EQ(ReadFile(stty).find("-icanon"), std::string::npos);
}

TEST_F(TerminalTmuxTest, ShellGetsTheNormalModeAndTheScreenComesBack) {
  Tmux tmux;
  std::string stty = dir.path() + "/shell_stty.txt";
  tmux.Start("DEMO_STTY=" + stty + " " + demo + " shell", 80, 25);
  ASSERT_TRUE(tmux.WaitFor("Status bar"));
  tmux.Keys("s");
  ASSERT_TRUE(tmux.WaitFor("back"));
  std::string modes = ReadFile(stty);
  EXPECT_NE(modes.find(" icanon"), std::string::npos);
  EXPECT_EQ(modes.find("-icanon"), std::string::npos);
  std::string screen = tmux.Capture(false);
  EXPECT_NE(screen.find("Status bar"), std::string::npos);
  EXPECT_NE(screen.find("ABCDEFGHIJKLMNOP"), std::string::npos);
  tmux.Keys("q");
}

TEST_F(TerminalTmuxTest, SmallTerminalAndResize) {
  Tmux tmux;
  tmux.Start(demo + " paint", 60, 20);
  ASSERT_TRUE(tmux.WaitFor("Terminal 60x20 is smaller")) << tmux.Capture(false);
  std::string screen = tmux.Capture(false);
  EXPECT_NE(screen.find("ABCDEFGHIJKLMNOP"), std::string::npos);
  EXPECT_EQ(screen.find("Status bar"), std::string::npos);  // row 25 does not fit
  tmux.Cmd("resize-window -t t -x 80 -y 25");
  ASSERT_TRUE(tmux.WaitFor("Status bar")) << tmux.Capture(false);
  EXPECT_EQ(tmux.Capture(false).find("smaller"), std::string::npos);
  tmux.Keys("q");
}

}  // namespace
