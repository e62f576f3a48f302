#include "platform/host/process/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

struct Pair {
  int fd[2] = {-1, -1};
  Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0); }
  ~Pair() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
};

TEST(WriteAllTest, AFullNonBlockingDescriptorGetsEverythingOnceTheReaderDrains) {
  Pair p;
  int small = 4096;
  setsockopt(p.fd[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  fcntl(p.fd[0], F_SETFL, O_NONBLOCK);
  std::string data(200000, 'x');
  std::string got;
  std::thread reader([&] {
    char buf[8192];
    while (got.size() < data.size()) {
      ssize_t r = read(p.fd[1], buf, sizeof buf);
      if (r <= 0) break;
      got.append(buf, static_cast<std::size_t>(r));
    }
  });
  EXPECT_TRUE(host::WriteAll(p.fd[0], data.data(), data.size(), 10000));
  reader.join();
  EXPECT_EQ(got, data);
}

TEST(WriteAllTest, GivesUpWhenNobodyReadsOrTheReaderIsGone) {
  {
    Pair p;
    fcntl(p.fd[0], F_SETFL, O_NONBLOCK);
    std::string data(4 << 20, 'x');  // more than any socket buffer
    EXPECT_FALSE(host::WriteAll(p.fd[0], data.data(), data.size(), 20));
  }
  {
    Pair p;
    close(p.fd[1]);
    p.fd[1] = -1;
    EXPECT_FALSE(host::WriteAll(p.fd[0], "x", 1));  // EPIPE, and no SIGPIPE
  }
}

}  // namespace
