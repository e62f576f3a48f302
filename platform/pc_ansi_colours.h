// The PC's eight text colours and ANSI's: the same colours in another order (the PC counts blue
// as 1 and red as 4, ANSI the other way round). Shared by the door's colour sequences and the
// host's terminal renderer.
#pragma once

namespace quenlow::pc {

// The ANSI colour digit of each PC colour 0..7.
inline constexpr char kAnsiDigitOfPcColour[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

}  // namespace quenlow::pc
namespace pc = quenlow::pc;
