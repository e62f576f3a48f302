// Another node's text reaches the screens as characters only.
#include "door/nodes/node_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Shown(const std::string& bytes) {
  return ShownNodeText(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()).str();
}

TEST(NodeText, ControlEscAndDelBytesAreShownEscaped) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : {
           Case{"Ann has entered the realm", "Ann has entered the realm"},
           Case{"\x1b[2J\x1b[31mred", "\\x1B[2J\\x1B[31mred"},
           Case{std::string("a\0b", 3), "a\\x00b"},
           Case{"\r\n\t\x07\x7f", "\\x0D\\x0A\\x09\\x07\\x7F"},
           Case{"Bj\x94rn \x87"
                "a \x9b",
                "Bj\x94rn \x87"
                "a \x9b"},                                // code page 437 letters
           Case{"\xa0\xb0\xdb\xff", "\xa0\xb0\xdb\xff"},  // code page 437's graphics stay
           Case{"back\\x1B", "back\\\\x1B"},              // a backslash cannot fake an escape
       })
    EXPECT_EQ(Shown(c.in), c.out) << c.in;
}

TEST(NodeText, ALongTextIsCutNeverInsideAnEscape) {
  std::string text(254, 'a');
  EXPECT_EQ(Shown(text + "\x1b"), text);  // no room for \x1B: cut before it
  EXPECT_EQ(Shown(std::string(255, '\x1b')).size(), 252u);
  EXPECT_EQ(Shown(std::string(300, 'b')), std::string(255, 'b'));
}

}  // namespace
