#include "platform/host/process/startup_fault.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace quenlow::host {

void RegistrationPastCap(const char* what, int cap) {
  char text[160];
  int n = std::snprintf(text, sizeof text, "quenlow: start-up fault: more than %d %s registered\n",
                        cap, what);
  if (n > 0) {
    ssize_t w = write(STDERR_FILENO, text, static_cast<std::size_t>(n));
    (void)w;  // aborting either way
  }
  std::abort();
}

}  // namespace quenlow::host
