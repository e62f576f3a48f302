// Reading the local screen in tests: rows as text, single cells, the attribute of a cell.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc/screen.h"
#include "platform/testing/test_support_layer.h"

namespace quenlow::testing_support {

// Whole-screen column and row, from 1.
inline std::uint8_t CharAt(int col, int row) {
  return pc::DisplayMemory()[((row - 1) * 80 + (col - 1)) * 2];
}
inline std::uint8_t AttrAt(int col, int row) {
  return pc::DisplayMemory()[((row - 1) * 80 + (col - 1)) * 2 + 1];
}
// Columns from..to of a row, as the characters they hold.
inline std::string RowText(int row, int from = 1, int to = 80) {
  std::string s;
  for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(CharAt(c, row)));
  return s;
}
// The row with trailing blanks removed.
inline std::string RowTrimmed(int row) {
  std::string s = RowText(row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace quenlow::testing_support
namespace testing_support = quenlow::testing_support;
