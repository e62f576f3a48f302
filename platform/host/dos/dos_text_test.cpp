#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/dos.h"
#include "platform/testing/temp_dir.h"

namespace {

using testing_support::TempDir;

class DosTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dos::ResetDosForTest();
    unsetenv("DOOR_TEXT");
  }
  void TearDown() override {
    unsetenv("DOOR_TEXT");
    dos::ResetDosForTest();
  }
  TempDir dir;
};

// Runs reads on a file: T text, N number, S skip, E end-of-file test. Results joined by '|'.
std::string RunReads(const std::string& path, const std::string& ops, int* error) {
  dos::TextFile f;
  dos::TextOpen(f, Str255(path));
  EXPECT_EQ(dos::IoResult(), 0) << path;
  std::string out;
  for (char op : ops) {
    out += '|';
    switch (op) {
      case 'T':
        out += dos::TextReadLine(f).str();
        break;
      case 'N':
        out += std::to_string(dos::TextReadNumber(f));
        break;
      case 'S':
        dos::TextSkipLine(f);
        out += '-';
        break;
      case 'E':
        out += dos::TextEof(f) ? "eof" : "more";
        break;
    }
  }
  dos::TextClose(f);
  *error = dos::IoResult();
  return out.substr(1);
}

struct RuleCase {
  const char* what;
  std::string bytes;
  const char* ops;
  std::string expected;
  int error;
};

TEST_F(DosTextTest, ReadingRules) {
  setenv("DOOR_TEXT", "dos", 1);  // the DOS rules themselves, whatever a file's first line end
  const std::string cut(255, 'x');
  const RuleCase cases[] = {
      {"CR LF ends a line", "one\r\ntwo\r\n", "TTT", "one|two|", 0},
      {"CR alone ends a line", "one\rtwo", "TT", "one|two", 0},
      {"lone LF is an ordinary character", "one\ntwo\r\nthree", "TT", "one\ntwo|three", 0},
      {"LF only file is one line", "a\nb\nc\n", "TT", "a\nb\nc\n|", 0},
      {"LF CR: the LF is part of the line", "a\n\rb", "TT", "a\n|b", 0},
      {"1Ah ends the file", "one\x1Atwo\r\nthree\r\n", "TTE", "one||eof", 0},
      {"1Ah at line start",
       "\x1A"
       "abc",
       "TE", "|eof", 0},
      {"NUL bytes are kept", std::string("a\0b\r\n", 5), "T", std::string("a\0b", 3), 0},
      {"no line end at all", "abc", "TTE", "abc||eof", 0},
      {"blanks stay", "  padded  \r\n", "T", "  padded  ", 0},
      {"longer line cut, rest skipped", std::string(300, 'x') + "\r\nnext\r\n", "TT", cut + "|next",
       0},
      {"100,000 byte line", std::string(100000, 'y') + "\r\nafter", "TT",
       std::string(255, 'y') + "|after", 0},
      {"skip passes one line", "a\r\nb\r\nc\r\n", "STS", "-|b|-", 0},
      {"past the end: empty and 0", "a\r\n", "TTNS", "a||0|-", 0},
      {"number then rest of line skipped", "2400 baud here\r\nnext", "NT", "2400|next", 0},
      {"number passes over empty lines", "\r\n\r\n   \t7\r\nnext", "NT", "7|next", 0},
      {"number at end of file gives 0 without error", "\r\n  \r\n", "N", "0", 0},
      {"empty file", "", "NTE", "0||eof", 0},
      {"1Ah before the number",
       "\x1A"
       "5\r\n",
       "N", "0", 0},
      {"plus sign", "+5\r\n", "N", "5", 0},
      {"minus sign", "-17\r\n", "N", "-17", 0},
      {"hexadecimal", "$1f\r\n", "N", "31", 0},
      {"hexadecimal as 32-bit pattern", "$FFFFFFFF\r\n", "N", "-1", 0},
      {"smallest 32-bit number", "-2147483648\r\n", "N", "-2147483648", 0},
      {"largest 32-bit number", "2147483647\r\n", "N", "2147483647", 0},
      {"leading zeros", "0000000000000000000000000000042\r\n", "N", "42", 0},
      {"comma after the number", "12,\r\nx", "NT", "0|", dos::kInvalidNumber},
      {"dollar alone", "$\r\n", "N", "0", dos::kInvalidNumber},
      {"plus alone", "+\r\n", "N", "0", dos::kInvalidNumber},
      {"minus alone", "-\r\n", "N", "0", dos::kInvalidNumber},
      {"too large", "99999999999\r\n", "N", "0", dos::kInvalidNumber},
      {"just above the range", "2147483648\r\n", "N", "0", dos::kInvalidNumber},
      {"hexadecimal needs 33 bits", "$1FFFFFFFF\r\n", "N", "0", dos::kInvalidNumber},
      {"a word", "FAST\r\n", "N", "0", dos::kInvalidNumber},
      {"run longer than 32 characters", std::string(40, '1') + "\r\n", "N", "0",
       dos::kInvalidNumber},
      {"after an error every read does nothing", "x\r\nline\r\n5\r\n", "NTNE", "0||0|eof",
       dos::kInvalidNumber},
      {"binary garbage", std::string("\xff\xfe\x01\x80\r\n\x90", 7), "TT",
       std::string("\xff\xfe\x01\x80", 4) + "|\x90", 0},
      {"eof after the last line end", "a\r\n", "TE", "a|eof", 0},
      {"not eof before a line", "a", "E", "more", 0},
  };
  for (const RuleCase& c : cases) {
    std::string path = dir.Write("case.txt", c.bytes);
    int error = -1;
    std::string got = RunReads(path, c.ops, &error);
    EXPECT_EQ(got, c.expected) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST_F(DosTextTest, UnixTextModeEndsLinesAtBareLf) {
  setenv("DOOR_TEXT", "unix", 1);
  int error = -1;
  EXPECT_EQ(RunReads(dir.Write("a.txt", "one\ntwo\r\nthree\r\rfour"), "TTTTT", &error),
            "one|two|three||four");
  EXPECT_EQ(error, 0);
  // The number rule is the same in both modes, and 1Ah still ends the file.
  EXPECT_EQ(RunReads(dir.Write("b.txt", "\n\n12\nx\x1Ay"), "NTT", &error), "12|x|");
}

// Without DOOR_TEXT, a file's first line end picks its rule; DOOR_TEXT=dos and =unix force one.
TEST_F(DosTextTest, FirstLineEndPicksTheRule) {
  struct Case {
    const char* what;
    const char* mode;  // DOOR_TEXT, nullptr: unset
    std::string bytes;
    const char* ops;
    std::string expected;
  };
  const Case cases[] = {
      {"LF only", nullptr, "one\ntwo\nthree", "TTTE", "one|two|three|eof"},
      {"CR LF", nullptr, "one\r\ntwo\r\n", "TTE", "one|two|eof"},
      {"CR LF, then a bare LF inside a line", nullptr, "one\r\ntwo\nthree\r\n", "TT",
       "one|two\nthree"},
      {"LF first, then CR LF and a lone CR", nullptr, "one\ntwo\r\nthree\rfour", "TTTT",
       "one|two|three|four"},
      {"LF then CR", nullptr, "a\n\rb", "TTT", "a||b"},
      {"CR alone first", nullptr, "a\rb\nc", "TT", "a|b\nc"},
      {"empty lines before a number, LF", nullptr, "\n\n12\nnext\nmore", "NT", "12|next"},
      {"empty lines before a number, CR LF", nullptr, "\r\n12\r\nnext\nmore", "NT",
       "12|next\nmore"},
      {"LF only, no final line end", nullptr, "a\nb", "TTE", "a|b|eof"},
      {"1Ah before any line end", nullptr, "a\x1A\nb", "TE", "a|eof"},
      {"forced DOS on an LF-only file", "dos", "a\nb\n", "TT", "a\nb\n|"},
      {"forced Linux on a CR LF file with bare LFs", "unix", "a\r\nb\nc", "TTT", "a|b|c"},
      {"another DOOR_TEXT value is the automatic rule", "Unix", "a\nb", "TT", "a|b"},
  };
  for (const Case& c : cases) {
    if (c.mode)
      setenv("DOOR_TEXT", c.mode, 1);
    else
      unsetenv("DOOR_TEXT");
    int error = -1;
    EXPECT_EQ(RunReads(dir.Write("auto.txt", c.bytes), c.ops, &error), c.expected) << c.what;
    EXPECT_EQ(error, 0) << c.what;
  }
}

TEST_F(DosTextTest, EachFileDecidesForItself) {
  std::string lf = dir.Write("lf.txt", "a\nb\n");
  std::string crlf = dir.Write("crlf.txt", "a\r\nb\nc\r\n");
  int error;
  EXPECT_EQ(RunReads(lf, "TT", &error), "a|b");
  EXPECT_EQ(RunReads(crlf, "TT", &error), "a|b\nc");
  EXPECT_EQ(RunReads(lf, "TT", &error), "a|b");
  // Both had bare LFs; only the first read them as line ends.
  ASSERT_EQ(dos::BareLfFileCount(), 2);
  EXPECT_TRUE(dos::BareLfFileReadAsLinux(0));
  EXPECT_FALSE(dos::BareLfFileReadAsLinux(1));
}

TEST_F(DosTextTest, FilesWithBareLineFeedsAreNoted) {
  int error;
  RunReads(dir.Write("crlf.txt", "a\r\nb\r\n"), "TT", &error);
  EXPECT_EQ(dos::BareLfFileCount(), 0);
  std::string lf = dir.Write("lf.txt", "a\nb\n");
  RunReads(lf, "T", &error);
  ASSERT_EQ(dos::BareLfFileCount(), 1);
  EXPECT_EQ(std::string(dos::BareLfFileName(0)), lf);
}

TEST_F(DosTextTest, OpenFailuresLeaveTheirCode) {
  dos::TextFile f;
  dos::TextOpen(f, Str255(dir.path() + "/missing.txt"));
  EXPECT_EQ(dos::IoResult(), dos::kFileNotFound);
  EXPECT_FALSE(f.open);
  dos::TextOpen(f, Str255(dir.path() + "/nodir/missing.txt"));
  EXPECT_EQ(dos::IoResult(), dos::kPathNotFound);
  dos::TextOpen(f, Str255(dir.MakeDir("sub")));
  EXPECT_NE(dos::IoResult(), 0);
  EXPECT_FALSE(f.open);
  dos::TextOpen(f, Str255(""));
  EXPECT_NE(dos::IoResult(), 0);
  // A read of a file that is not open is an error too, and reading the code clears it.
  dos::TextReadLine(f);
  EXPECT_EQ(dos::IoResult(), dos::kFileNotOpen);
  EXPECT_EQ(dos::IoResult(), 0);
}

TEST_F(DosTextTest, ReadingTwentyFourLinesOfAHugeFileReadsLittle) {
  std::string path = dir.Write("huge.txt", "");
  {
    std::ofstream out(path, std::ios::binary);
    for (int i = 1; i <= 30; ++i) out << "line " << i << "\r\n";
  }
  ASSERT_EQ(truncate(path.c_str(), 1LL << 30), 0);  // 1 GB, sparse after the lines
  auto bytesRead = [] {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
      if (key == "rchar:") return value;
    return 0LL;
  };
  long long before = bytesRead();
  dos::TextFile f;
  dos::TextOpen(f, Str255(path));
  Str255 last;
  for (int i = 0; i < 24; ++i) last = dos::TextReadLine(f);
  dos::TextClose(f);
  long long used = bytesRead() - before;
  EXPECT_EQ(last, "line 24");
  EXPECT_LT(used, 1 << 20);
}

TEST(ParseWholeNumber, FollowsTheNumberGrammar) {
  struct {
    const char* text;
    bool ok;
    int value;
  } cases[] = {{"0", true, 0},
               {"-0", true, 0},
               {"$10", true, 16},
               {"-$10", true, -16},
               {"$aBc", true, 2748},
               {"", false, 0},
               {" 1", false, 0},
               {"1 ", false, 0},
               {"1.5", false, 0},
               {"$G", false, 0},
               {"--1", false, 0},
               {"+-1", false, 0},
               {"$00000000FF", true, 255}};
  for (auto& c : cases) {
    std::int32_t v = 12345;
    EXPECT_EQ(dos::ParseWholeNumber(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

class DosRecordTest : public DosTextTest {};

TEST_F(DosRecordTest, ReadsWholeRecordsAtAPosition) {
  std::string bytes;
  for (int i = 0; i < 10; ++i) bytes += static_cast<char>('0' + i);
  std::string path = dir.Write("rec.dat", bytes);
  dos::RecordFile f;
  dos::RecordOpen(f, Str255(path), 4);
  ASSERT_EQ(dos::IoResult(), 0);
  char rec[4];
  ASSERT_TRUE(dos::RecordRead(f, rec));
  EXPECT_EQ(std::string(rec, 4), "0123");
  dos::RecordSeek(f, 1);
  ASSERT_TRUE(dos::RecordRead(f, rec));
  EXPECT_EQ(std::string(rec, 4), "4567");
  // The third record would need bytes 8 to 11: a short read is an error, and then reads stop.
  EXPECT_FALSE(dos::RecordRead(f, rec));
  dos::RecordSeek(f, 0);
  EXPECT_FALSE(dos::RecordRead(f, rec));
  dos::RecordClose(f);
  EXPECT_EQ(dos::IoResult(), dos::kDiskReadError);

  dos::RecordOpen(f, Str255(path), 4);
  dos::RecordSeek(f, -1);
  EXPECT_FALSE(dos::RecordRead(f, rec));
  dos::RecordClose(f);
  EXPECT_NE(dos::IoResult(), 0);
  dos::RecordSeek(f, 1000);  // closed now
  EXPECT_EQ(dos::IoResult(), dos::kFileNotOpen);
}

TEST_F(DosRecordTest, OpenForWritingRefusesReadOnlyFilesAndDirectories) {
  std::string ro = dir.Write("ro.dat", "abcd");
  chmod(ro.c_str(), 0444);
  dos::RecordFile f;
  dos::RecordOpen(f, Str255(ro), 4);
  EXPECT_EQ(dos::IoResult(), dos::kAccessDenied);
  EXPECT_FALSE(f.open);
  dos::RecordOpen(f, Str255(dir.MakeDir("d")), 4);
  EXPECT_EQ(dos::IoResult(), dos::kAccessDenied);
  dos::RecordOpen(f, Str255(dir.path() + "/none"), 4);
  EXPECT_EQ(dos::IoResult(), dos::kFileNotFound);
  // The read-only file still opens as text.
  dos::TextFile t;
  dos::TextOpen(t, Str255(ro));
  EXPECT_EQ(dos::IoResult(), 0);
  dos::TextClose(t);
}

}  // namespace
