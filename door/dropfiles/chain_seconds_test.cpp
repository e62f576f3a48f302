#include "door/dropfiles/chain_seconds.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseSecondsRun, NumberGrammarWithAnOptionalFraction) {
  struct Case {
    std::string_view run;
    bool ok;
    std::int32_t seconds;
  } cases[] = {
      {"2520", true, 2520},
      {"2520.00", true, 2520},
      {"2259.58", true, 2259},
      {"-59.9", true, -59},
      {"+7.1", true, 7},
      {"$FF", true, 255},
      {"2147483647.99", true, 2147483647},
      {"2147483648.0", false, 0},  // out of range before the point
      {"2520.", false, 0},
      {".5", false, 0},
      {"2520.5.5", false, 0},
      {"2520.5x", false, 0},
      {"$A.5", false, 0},
      {"", false, 0},
      {"25,20", false, 0},
  };
  for (const Case& c : cases) {
    std::int32_t s = 0;
    EXPECT_EQ(ParseSecondsRun(c.run, s), c.ok) << c.run;
    if (c.ok) {
      EXPECT_EQ(s, c.seconds) << c.run;
    }
  }
}

}  // namespace
