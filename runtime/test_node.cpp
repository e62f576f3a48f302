// The test kit's other node: a node of the door played by the test program itself, in the folder
// the door's nodes share, made as a running door's node is (platform/host/nodes/node_link.cpp):
// its file N.node holding an open file description lock and "pid since length\n" with its
// caller's name, and its datagram socket N.sock. The door under test lists it, sends to it and
// takes its lines as it would another door's.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/host/nodes/node_names.h"
#include "quenlow/testing.h"

namespace quenlow::testing {
namespace {

struct TestNode {
  std::string folder;  // absolute, without links
  int lockFd = -1;
  int sockFd = -1;
  std::int16_t node = 0;
};
TestNode testNode;

std::string NodePath(std::int16_t node, const char* suffix) {
  char name[24];
  host::NodeFileName(node, suffix, name, sizeof name);
  return testNode.folder + "/" + name;
}

bool Address(const std::string& path, sockaddr_un& addr, socklen_t& length) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

bool Refuse(const std::string& what) {
  std::fprintf(stderr, "quenlow::testing: the test node: %s: %s\n", what.c_str(),
               std::strerror(errno));
  StopTestNode();
  return false;
}

}  // namespace

bool StartTestNode(const char* folder, std::int16_t node, const char* name) {
  StopTestNode();
  char resolved[PATH_MAX];
  if ((mkdir(folder, 0700) != 0 && errno != EEXIST) || !realpath(folder, resolved))
    return Refuse(std::string("the folder ") + folder);
  testNode.folder = resolved;
  std::string lock = NodePath(node, "node"), sock = NodePath(node, "sock");
  testNode.lockFd = open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  struct flock hold {};
  hold.l_type = F_WRLCK;
  hold.l_whence = SEEK_SET;
  if (testNode.lockFd < 0 || fcntl(testNode.lockFd, F_OFD_SETLK, &hold) != 0)
    return Refuse("cannot hold " + lock);
  std::string text = std::to_string(getpid()) + " " + std::to_string(std::time(nullptr)) + " " +
                     std::to_string(std::strlen(name)) + "\n" + name;
  if (ftruncate(testNode.lockFd, 0) != 0 ||
      pwrite(testNode.lockFd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
    return Refuse("cannot write " + lock);
  unlink(sock.c_str());
  sockaddr_un addr;
  socklen_t length = 0;
  testNode.sockFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (testNode.sockFd < 0 || !Address(sock, addr, length) ||
      bind(testNode.sockFd, reinterpret_cast<sockaddr*>(&addr), length) != 0)
    return Refuse("cannot bind " + sock);
  testNode.node = node;
  return true;
}

bool TestNodeSends(std::int16_t toNode, std::string_view text) {
  if (testNode.sockFd < 0) return false;
  sockaddr_un addr;
  socklen_t length = 0;
  if (text.size() > 255 || !Address(NodePath(toNode, "sock"), addr, length)) return false;
  return sendto(testNode.sockFd, text.data(), text.size(), MSG_DONTWAIT,
                reinterpret_cast<sockaddr*>(&addr), length) == static_cast<ssize_t>(text.size());
}

std::vector<std::string> TestNodeReceived() {
  std::vector<std::string> lines;
  char buf[256];
  ssize_t n;
  while (testNode.sockFd >= 0 && (n = recv(testNode.sockFd, buf, sizeof buf, MSG_DONTWAIT)) >= 0)
    lines.emplace_back(buf, static_cast<std::size_t>(n));
  return lines;
}

void StopTestNode() {
  if (testNode.sockFd >= 0) {
    close(testNode.sockFd);
    unlink(NodePath(testNode.node, "sock").c_str());
  }
  if (testNode.lockFd >= 0) close(testNode.lockFd);  // the lock goes with it
  testNode = TestNode{};
}

}  // namespace quenlow::testing
