#include "platform/host/process_barrier.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/pc/process_barrier.h"

namespace host {
namespace {

void Membarrier() {
  // Registered before it is ever used, so the kernel has no reason to refuse it; if it did, the
  // CPU's two sides would no longer exclude each other, and going on would corrupt the call.
  if (syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0) std::abort();
}

}  // namespace

bool InstallProcessBarrier() {
  if (syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) != 0) return false;
  return pc::SetProcessBarrier(Membarrier);
}

}  // namespace host
