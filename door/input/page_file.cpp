#include "door/input/page_file.h"

#include <cstddef>
#include <cstring>

#include "door/core/door_info.h"
#include "door/input/display_file.h"
#include "door/input/get_key.h"
#include "door/output/door_output.h"
#include "door/output/kit_texts.h"
#include "door/serial/com.h"
#include "platform/dos.h"

namespace quenlow::detail {
namespace {

// A page and its prompt fill the window's 23 rows.
constexpr int kPageRows = 22;
constexpr int kColumns = 80;
constexpr std::size_t kSauceRecord = 128;
constexpr unsigned char kEof = 0x1A;

// Kept out of the stack: the pager's file and block are part of the door's fixed memory.
dos::SharedFile file;
unsigned char block[4096];

// The file read a block at a time up to the end of what is shown; the DOS end-of-file byte
// ends it too (art files put one before their SAUCE record).
struct Reader {
  std::int64_t next = 0;  // the file offset of block[0]
  int fill = 0;
  int pos = 0;
  std::int64_t end = 0;
  bool failed = false;

  // The next byte, or -1 at the end (or a read error, which sets failed).
  int Get() {
    if (pos == fill) {
      next += fill;
      pos = fill = 0;
      if (next >= end) return -1;
      std::int64_t want = end - next;
      int n = dos::ShareReadAt(file, next, block,
                               want < static_cast<std::int64_t>(sizeof block)
                                   ? static_cast<int>(want)
                                   : static_cast<int>(sizeof block));
      if (n <= 0) {
        failed = n < 0;
        end = next;
        return -1;
      }
      fill = n;
    }
    unsigned char c = block[pos++];
    if (c == kEof) {
      end = next + pos - 1;
      pos = fill;
      return -1;
    }
    return c;
  }
};

// What a page has used of the window, counted as the sysop's screen takes the bytes: a
// character in column 80 wraps at once, so an 80-column line takes two rows there.
struct PageState {
  int rows = 0;  // rows finished on this page
  int col = 0;   // the cursor's column, from 0
  void Wrap() {
    ++rows;
    col = 0;
  }
  void Visible() {
    if (++col == kColumns) Wrap();
  }
};

// The ANSI sequence being passed: 0 none, 1 after ESC, 2 in ESC "[" with its parameters.
struct Sequence {
  int state = 0;
  int number = 0;
};

}  // namespace

std::int64_t CommentBlockBytes(const unsigned char* record) {
  return record[104] == 0 ? 0 : 5 + 64 * static_cast<std::int64_t>(record[104]);
}

std::int64_t ShownLength(std::int64_t size, const unsigned char* last128, const char* comntId) {
  if (size < static_cast<std::int64_t>(kSauceRecord)) return size;
  if (std::memcmp(last128, "SAUCE00", 7) != 0) return size;
  std::int64_t end = size - static_cast<std::int64_t>(kSauceRecord);
  std::int64_t comments = CommentBlockBytes(last128);
  if (comments > 0 && comntId && end >= comments && std::memcmp(comntId, "COMNT", 5) == 0)
    end -= comments;
  return end;
}

namespace {

// One run of the pager over an open file.
class Pager {
 public:
  explicit Pager(std::int64_t end) { reader_.end = end; }

  // False on a read error part way.
  bool Run() {
    prompt_ = Texts().pagePrompt;
    prompt_.truncate(kColumns - 1);  // erased with BS on its own row
    bool pendingCr = false;
    for (;;) {
      int c = reader_.Get();
      if (pendingCr) {
        pendingCr = false;
        if (c == '\n') {
          if (!LineEnd()) return true;
          continue;
        }
        if (!Byte('\r')) return true;
      }
      if (c < 0) break;
      if (c == '\r') {
        pendingCr = true;
        continue;
      }
      if (c == '\n') {
        if (!LineEnd()) return true;
        continue;
      }
      if (!Byte(static_cast<unsigned char>(c))) return true;
    }
    Flush();
    if (lineOpen_) DoorWriteLn("");
    return !reader_.failed;
  }

 private:
  // Before anything goes onto the row after a full page: the prompt. False: the caller stopped.
  bool RoomForMore() {
    if (page_.rows < kPageRows || nonstop_) return true;
    Flush();
    std::uint8_t key = AskAtPageEnd(prompt_);
    if (key == 'S') return false;
    if (key == 'N') nonstop_ = true;
    for (std::size_t i = 0; i < prompt_.size(); ++i) DoorWrite("\b \b");
    page_ = PageState{};
    return true;
  }

  bool LineEnd() {
    if (!RoomForMore()) return false;
    Flush();
    DoorWriteLn("");
    lineOpen_ = false;
    page_.Wrap();
    // A caller who hung up gets no more of the file: the door's next wait ends the call.
    return door.baudRate == 0 || ComCarrier();
  }

  // One byte of a line: passed on (an ANSI sequence only to an ANSI caller), its width counted.
  bool Byte(unsigned char c) {
    if (seq_.state != 0 || c == 0x1B) return SequenceByte(c);
    switch (c) {
      case 0x00:
      case 0x07:
        break;
      case 0x08:
      case 0x7F:
        if (page_.col > 0) --page_.col;
        break;
      case '\r':
        page_.col = 0;
        break;
      case '\t':
        if (!RoomForMore()) return false;
        page_.col = (page_.col / 8 + 1) * 8;
        if (page_.col >= kColumns) page_.Wrap();
        break;
      case 0x0C:
        page_ = PageState{};  // the screen is cleared
        break;
      default:
        if (!RoomForMore()) return false;
        page_.Visible();
    }
    Put(c);
    return true;
  }

  bool SequenceByte(unsigned char c) {
    if (door.ansiGraphics) Put(c);
    switch (seq_.state) {
      case 0:
        seq_ = Sequence{1, 0};
        return true;
      case 1:
        seq_.state = c == '[' ? 2 : 0;
        if (c != '[' && !door.ansiGraphics) return Byte(c);  // ESC and a byte: only ESC dropped
        return true;
      default:
        if (c >= '0' && c <= '9') {
          if (seq_.number < 1000) seq_.number = seq_.number * 10 + (c - '0');
          return true;
        }
        if (c == ';' || c == '?') {
          seq_.number = 0;
          return true;
        }
        seq_.state = 0;
        if (c == 'C') {
          page_.col += seq_.number == 0 ? 1 : seq_.number;
          if (page_.col > kColumns - 1) page_.col = kColumns - 1;
        } else if (c == 'J' && seq_.number == 2) {
          page_ = PageState{};
        }
        return true;
    }
  }

  void Put(unsigned char c) {
    chunk_.push_back(static_cast<char>(c));
    lineOpen_ = true;
    if (chunk_.size() == Str255::kMax) Flush();
  }

  void Flush() {
    if (chunk_.empty()) return;
    DoorWrite(chunk_);
    chunk_.clear();
  }

  Reader reader_;
  PageState page_;
  Sequence seq_;
  Str255 chunk_;
  Str255 prompt_;
  bool nonstop_ = false;
  bool lineOpen_ = false;
};

// The end of what is shown: before a SAUCE record at the file's end and its comment block; -1
// when the file's size cannot be read.
std::int64_t ShownEnd() {
  std::int64_t size = 0;
  if (!dos::ShareSize(file, size)) return -1;
  if (size < static_cast<std::int64_t>(kSauceRecord)) return size;
  unsigned char record[kSauceRecord];
  if (dos::ShareReadAt(file, size - kSauceRecord, record, kSauceRecord) !=
      static_cast<int>(kSauceRecord))
    return size;
  char comnt[5];
  const char* comntId = nullptr;
  std::int64_t comments = CommentBlockBytes(record);
  std::int64_t at = size - static_cast<std::int64_t>(kSauceRecord) - comments;
  if (comments > 0 && at >= 0 && dos::ShareReadAt(file, at, comnt, 5) == 5) comntId = comnt;
  return ShownLength(size, record, comntId);
}

}  // namespace
}  // namespace quenlow::detail
using namespace quenlow::detail;

bool DoorPageFile(const Str255& fileName) {
  if (!dos::ShareOpen(file, fileName, dos::ShareMode::kRead)) return false;
  // Closed however the pager is left: a watchdog at the prompt unwinds through here.
  struct Closer {
    ~Closer() { dos::ShareClose(file); }
  } closer;
  std::int64_t end = ShownEnd();
  if (end < 0) return false;
  Pager pager(end);
  return pager.Run();
}
