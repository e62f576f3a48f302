// Loopback peers for the host line tests: a TCP pair on 127.0.0.1, reading with a deadline,
// and waiting for the door to see something.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "door/serial/com.h"
#include "platform/host/host_layer.h"
#include "platform/host/line/lines.h"
#include "platform/testing/test_support_layer.h"

namespace quenlow::line_test {

// A listening socket on 127.0.0.1 with a port of the kernel's choosing.
inline int ListenLoopback(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(fd, 4);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

inline int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A connected TCP pair: door side and caller side.
inline void TcpPair(int& door, int& caller) {
  int port = 0;
  int l = ListenLoopback(port);
  caller = ConnectLoopback(port);
  door = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
  close(l);
}

// The door's COM1 behind a fresh loopback TCP connection (`options` as after "fd:N", e.g.
// ",raw"), the port opened. Returns the caller's end, or -1 when the line does not attach.
inline int OpenTcpDoorLine(const char* options) {
  int door = -1, caller = -1;
  TcpPair(door, caller);
  Str255 error;
  if (!host::AttachLine(1, "fd:" + std::to_string(door) + options, error)) return -1;
  ComOpen(1);
  return caller;
}

inline void SendAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t w = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (w <= 0) return;
    done += static_cast<std::size_t>(w);
  }
}

// Reads until want bytes came, the peer closed, or the deadline passed.
inline std::string ReadFor(int fd, std::size_t want, int ms = 3000) {
  std::string out;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (out.size() < want && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buf[65536];
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r <= 0) break;
    out.append(buf, static_cast<std::size_t>(r));
  }
  return out;
}

template <class Pred>
bool WaitUntil(Pred pred, int ms = 3000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// The same, with the door's look at its port (carrier) before each test, as its wait loops
// make: the look is where the line's news reaches the UART and the door's handler.
template <class Pred>
bool LookUntil(Pred pred, int ms = 3000) {
  return WaitUntil(
      [&] {
        ComCarrier();
        return pred();
      },
      ms);
}

// Everything the door received until want bytes came or the deadline passed.
inline std::string DoorRead(std::size_t want, int ms = 3000) {
  std::string out;
  WaitUntil(
      [&] {
        // The door's wait loops look at the port (carrier) between reads of their ring; that
        // look is where the line's bytes reach the UART and its interrupt.
        do {
          while (ComCharReady()) out.push_back(static_cast<char>(ComReadChar()));
        } while (out.size() < want && (ComCarrier(), ComCharReady()));
        return out.size() >= want;
      },
      ms);
  return out;
}

inline void DoorSend(const std::string& s) {
  for (unsigned char c : s) ComSendChar(c);
}

}  // namespace quenlow::line_test
namespace line_test = quenlow::line_test;
