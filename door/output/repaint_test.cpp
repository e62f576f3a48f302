// The repaint after chat or the shell on terminals of 80, 100 and 132 columns: a small model of
// a VT-style terminal (the wrap held at the margin, as xterm and tmux do) takes what the caller
// is sent and must show the saved picture, row for row, whatever its width.
#include "door/output/repaint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/core/door_info.h"
#include "door/serial/com.h"
#include "platform/console.h"
#include "platform/testing/screen_text.h"
#include "platform/testing/test_line.h"
#include "testing/caller_on_com1.h"
#include "testing/reset_all.h"

namespace {

// The characters a terminal of cols columns shows: printable bytes with the wrap held at the
// margin, CR, LF (scrolling at the bottom), BS, and the sequences the door sends (cursor
// position, colour, which is ignored here, erase display and line).
class TerminalModel {
 public:
  TerminalModel(int cols, int rows)
      : cols_(cols), rows_(rows), cells_(rows, std::string(cols, ' ')) {}

  void Feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        Sequence(bytes.substr(i + 2, end - i - 2), end < bytes.size() ? bytes[end] : 0);
        i = end;
      } else if (c == '\r') {
        col_ = 0;
        pending_ = false;
      } else if (c == '\n') {
        LineFeed();
      } else if (c == '\b') {
        if (col_ > 0) --col_;
        pending_ = false;
      } else if (c >= 0x20) {
        if (pending_) {
          col_ = 0;
          LineFeed();
        }
        cells_[row_][col_] = static_cast<char>(c);
        if (col_ + 1 < cols_)
          ++col_;
        else
          pending_ = true;
      }
    }
  }
  std::string Row(int row) const { return cells_[row - 1]; }

 private:
  void LineFeed() {
    pending_ = false;
    if (row_ + 1 < rows_) {
      ++row_;
      return;
    }
    cells_.erase(cells_.begin());
    cells_.emplace_back(cols_, ' ');
  }
  void Sequence(const std::string& params, char final) {
    pending_ = false;
    if (final == 'H') {
      int r = 1, c = 1;
      std::size_t semi = params.find(';');
      if (!params.empty()) r = std::stoi(params.substr(0, semi));
      if (semi != std::string::npos) c = std::stoi(params.substr(semi + 1));
      row_ = std::min(r, rows_) - 1;
      col_ = std::min(c, cols_) - 1;
    } else if (final == 'J') {
      for (auto& line : cells_) line.assign(cols_, ' ');
    } else if (final == 'K') {
      for (int c = col_; c < cols_; ++c) cells_[row_][c] = ' ';
    }
  }

  int cols_, rows_;
  std::vector<std::string> cells_;
  int row_ = 0, col_ = 0;
  bool pending_ = false;
};

// A picture with rows of every kind: full to column 80, short, empty, coloured, and a row 23
// that reaches its last repainted column.
ScreenImage Picture() {
  ScreenImage image{};
  for (int i = 0; i < 2000; ++i) {
    image.bytes[i * 2] = ' ';
    image.bytes[i * 2 + 1] = 0x07;
  }
  auto put = [&](int row, int col, const std::string& text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      int at = ((row - 1) * 80 + col - 1 + static_cast<int>(i)) * 2;
      image.bytes[at] = static_cast<std::uint8_t>(text[i]);
      image.bytes[at + 1] = attr;
    }
  };
  std::string full;
  for (int i = 0; i < 80; ++i) full.push_back(static_cast<char>('A' + i % 26));
  put(1, 1, full, 0x1E);
  put(2, 1, full, 0x07);
  put(3, 5, "a short row", 0x0B);
  put(5, 80, "!", 0x0C);
  put(10, 1, std::string(79, '=') + "|", 0x0E);
  for (int row = 12; row <= 22; ++row) put(row, 1, "row " + std::to_string(row), 0x07);
  put(23, 1, std::string(78, '-'), 0x07);
  put(23, 79, "xx", 0x07);  // never repainted: it would scroll an 80-column terminal
  return image;
}

std::string ExpectedRow(const ScreenImage& image, int row, int cols) {
  std::string s;
  int last = row == 23 ? 78 : 80;
  for (int c = 1; c <= last; ++c)
    s.push_back(static_cast<char>(image.bytes[((row - 1) * 80 + c - 1) * 2]));
  return s + std::string(cols - last, ' ');
}

class RepaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    crt::Window(1, 1, 80, 23);
    testing_support::CallerOnCom1(9600);
  }
  void TearDown() override {
    ComClose();
    testing_support::ResetAll();
  }
};

TEST_F(RepaintTest, EveryWidthShowsTheSamePicture) {
  ScreenImage image = Picture();
  for (bool ansi : {true, false}) {
    for (int cols : {80, 100, 132}) {
      SCOPED_TRACE(std::string(ansi ? "ANSI" : "plain") + " caller, " + std::to_string(cols) +
                   " columns");
      door.ansiGraphics = ansi ? 1 : 0;
      crt::ClrScr();
      RepaintScreen(image);
      TerminalModel term(cols, 25);
      term.Feed(testing_support::TestLineTakeSent());
      for (int row = 1; row <= 23; ++row)
        EXPECT_EQ(term.Row(row), ExpectedRow(image, row, cols)) << row;
      EXPECT_EQ(term.Row(24), std::string(cols, ' '));
      // The local screen shows the same picture.
      for (int row = 1; row <= 23; ++row)
        EXPECT_EQ(testing_support::RowText(row, 1, row == 23 ? 78 : 80),
                  ExpectedRow(image, row, row == 23 ? 78 : 80))
            << row;
      if (ansi) {
        EXPECT_EQ(testing_support::AttrAt(1, 1), 0x1E);
      }
    }
  }
}

}  // namespace
