// Another node of the door, played by a test or a benchmark: a datagram socket bound where a
// node's is (FOLDER/N.sock), and lines sent from it to a node's socket.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/testing/test_support_layer.h"

namespace quenlow::testing_support {

// The address of the Unix socket at path, and its length in length.
inline sockaddr_un UnixAddress(const std::string& path, socklen_t& length) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return addr;
}

// A datagram socket bound at path (what was there first removed), -1 on failure.
inline int BoundDatagramSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  socklen_t length;
  sockaddr_un addr = UnixAddress(path, length);
  unlink(path.c_str());
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// Sends text from fd to the socket at to; true when it went whole.
inline bool SendDatagram(int fd, const std::string& to, const std::string& text) {
  socklen_t length;
  sockaddr_un addr = UnixAddress(to, length);
  return sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&addr), length) ==
         static_cast<ssize_t>(text.size());
}

}  // namespace quenlow::testing_support
namespace testing_support = quenlow::testing_support;
