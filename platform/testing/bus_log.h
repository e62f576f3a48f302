// The PC model's access log as text, so tests state expected register traffic as a list:
// "in 3FC=03", "out 3F9=01", "cli", "sti", "vec 0C".
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/pc/port_bus.h"
#include "platform/testing/test_support_layer.h"

namespace quenlow::testing_support {

inline std::vector<std::string> TakeBusLog() {
  std::vector<std::string> out;
  for (const pc::BusEvent& e : pc::TakeAccessLog()) {
    char text[32];
    switch (e.kind) {
      case pc::BusEventKind::kIn:
        std::snprintf(text, sizeof text, "in %03X=%02X", e.port, e.value);
        break;
      case pc::BusEventKind::kOut:
        std::snprintf(text, sizeof text, "out %03X=%02X", e.port, e.value);
        break;
      case pc::BusEventKind::kCli:
        std::snprintf(text, sizeof text, "cli");
        break;
      case pc::BusEventKind::kSti:
        std::snprintf(text, sizeof text, "sti");
        break;
      case pc::BusEventKind::kSetVector:
        std::snprintf(text, sizeof text, "vec %02X", e.port);
        break;
    }
    out.emplace_back(text);
  }
  return out;
}

}  // namespace quenlow::testing_support
namespace testing_support = quenlow::testing_support;
