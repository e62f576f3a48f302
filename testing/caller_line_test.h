// A test with the caller on COM1 behind a host line: the door's side opened at 38400 8N1 with
// Open(setting), the caller's end of the descriptor in `caller`, both closed after the test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "door/serial/com.h"
#include "platform/host/line/lines.h"
#include "platform/testing/test_support_layer.h"
#include "testing/reset_all.h"

namespace quenlow::line_test {

class CallerLineTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ResetAll(); }
  void TearDown() override {
    host::CloseLines();
    if (caller >= 0) close(caller);
    testing_support::ResetAll();
  }
  // The door on COM1 behind setting (a DOOR_COM1 value), opened at 38400 8N1.
  void Open(const std::string& setting) {
    Str255 error;
    ASSERT_TRUE(host::AttachLine(1, setting, error)) << error.str();
    ComOpen(1);
    ComSetup(38400, 8, 0, 1);
  }
  int caller = -1;  // the caller's end of the line, closed after the test
};

}  // namespace quenlow::line_test
