// The short way and the whole way through the port bus agree on every run of accesses: five
// thousand random runs here (the fuzz target uart_ways_fuzz searches further).
#include "platform/testing/uart_ways.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "testing/reset_all.h"

namespace {

TEST(UartWaysTest, RandomRunsAgreeOnEverythingObservable) {
  std::mt19937 random(20270105);
  long accesses = 0, wholeWay = 0;
  for (int run = 0; run < 5000; ++run) {
    std::vector<std::uint8_t> bytes(random() % 400);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    testing_support::UartWaysResult r =
        testing_support::CompareUartWays(bytes.data(), bytes.size());
    ASSERT_EQ(r.difference, "") << "run " << run;
    accesses += r.accesses;
    wholeWay += r.wholeWay;
  }
  // The comparison means something only if the runs take the short way often (about a third
  // of the accesses do).
  EXPECT_LT(wholeWay, accesses / 10 * 9) << wholeWay << " of " << accesses << " the whole way";
  testing_support::ResetAll();
}

// A run the sender makes for every byte: MCR, MSR, LSR read, THR written, with the room used up
// and given again, news in the middle, and the handler taking a FIFO of bytes.
TEST(UartWaysTest, SenderAndHandlerRunAgree) {
  std::vector<std::uint8_t> run = {
      4, 4, 0x0B,  // MCR: DTR RTS OUT2
      4, 1, 0x01,  // IER: received data
      4, 2, 0xC1,  // FIFO on, trigger 14
      6, 3,        // room for three bytes
  };
  for (int i = 0; i < 6; ++i) {
    std::vector<std::uint8_t> byte = {0, 2, 0, 1, 0, 0, 3, 0, static_cast<std::uint8_t>('a' + i)};
    run.insert(run.end(), byte.begin(), byte.end());
    if (i == 3) run.insert(run.end(), {5, 5, 'h', 'e', 'l', 'l', 'o', 6, 8});
  }
  testing_support::UartWaysResult r = testing_support::CompareUartWays(run.data(), run.size());
  EXPECT_EQ(r.difference, "");
  EXPECT_LT(r.wholeWay, r.accesses);
  testing_support::ResetAll();
}

}  // namespace
