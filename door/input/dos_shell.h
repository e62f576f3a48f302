// The sysop's DOS shell (Alt+D): the door steps aside for a command interpreter and puts both
// screens back afterwards.
#pragma once

namespace quenlow::detail {
void DosShell();
}  // namespace quenlow::detail
using namespace quenlow::detail;
