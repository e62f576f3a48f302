// The fixture of the key-read tests: the door as loaded, a caller on COM1 when asked.
#pragma once

#include <gtest/gtest.h>

#include "door/core/door_info.h"
#include "door/serial/com.h"
#include "platform/clock/clock.h"
#include "platform/console.h"
#include "platform/testing/test_line.h"
#include "testing/caller_on_com1.h"
#include "testing/reset_all.h"

class KeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetAll();
    crt::Window(1, 1, 80, 23);
    door.timeOn = TimeOn{12, 0, 0};
  }
  void TearDown() override { testing_support::ResetAll(); }

  static void RemoteCaller() { testing_support::CallerOnCom1(); }
  // Busy polls move the manual clock on, so a wait for minutes ends in microseconds.
  static void TimePasses() { clockwork::SetAutoAdvanceNs(2000000); }
  static double SecondsOnClock() { return static_cast<double>(clockwork::MonotonicNs()) / 1e9; }
};
