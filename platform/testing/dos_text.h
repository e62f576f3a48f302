// The bytes of DOS text as tests write and expect them: lines ended by CR LF (drop files,
// configuration files), padding lines, and a start-up failure as the local console shows it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/testing/test_support_layer.h"

namespace quenlow::testing_support {

// Lines joined with CR LF, each ended by one.
inline std::string Dos(std::initializer_list<std::string_view> lines) {
  std::string s;
  for (std::string_view l : lines) {
    s += l;
    s += "\r\n";
  }
  return s;
}

// The lines, each ended by end (CR LF unless told).
inline std::string Join(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string s;
  for (const std::string& l : lines) s += l + end;
  return s;
}

// n lines "x" (for padding up to a line number).
inline std::string Filler(int n, std::string_view text = "x") {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += text;
    s += "\r\n";
  }
  return s;
}

// A start-up failure exactly as the console gets it: two BELs, the block, the text, CR LF.
inline std::string Failure(std::string_view text) {
  return std::string("\a\a\xFE ") + std::string(text) + "\r\n";
}

}  // namespace quenlow::testing_support
namespace testing_support = quenlow::testing_support;
