// The link between the nodes of one door on Linux: one SOCK_DGRAM Unix socket per node, bound in
// the folder the nodes share, with SO_PASSCRED so that every datagram carries its sender's
// credentials; an open file description lock (F_OFD_SETLK) on the node's own file for its life,
// which the kernel lets go the moment the process ends however it ends. The others test that
// lock without taking it (F_OFD_GETLK), so a listing never gets in the way of a node starting.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/big_data.h"
#include "platform/clock/real_clock.h"
#include "platform/dos.h"
#include "platform/host/attach/attach_folder.h"
#include "platform/host/nodes/node_names.h"
#include "platform/idle.h"
#include "platform/nodes.h"

namespace quenlow::nodes {
namespace {

constexpr std::size_t kSocketPathMax = sizeof(sockaddr_un::sun_path);
constexpr int kMaxPassedFds = 8;
constexpr int kOutboxSize = 64;
constexpr std::int64_t kOutboxRetryNs = 2'000'000;
constexpr std::int64_t kOutboxPatienceNs = 2'000'000'000;
// How long a node that leaves still tries the lines in its outbox.
constexpr std::int64_t kLastSendsNs = 250'000'000;
std::int64_t outboxPatienceNs = kOutboxPatienceNs;

// A line waiting to go to a node whose socket was full.
struct Outgoing {
  std::int16_t toNode = 0;
  std::uint8_t length = 0;
  std::int64_t queuedNs = 0;
  std::uint8_t text[kMaxText] = {};
};

struct Link {
  int dirFd = -1;   // the shared folder, held open: every node file is opened relative to it
  int lockFd = -1;  // this node's file, locked for the node's life
  int sockFd = -1;  // this node's socket: the one descriptor in the door's wait
  std::int16_t node = 0;
  char folder[kSocketPathMax] = {};
  int head = 0, count = 0;
  long dropped = 0, refused = 0, unsent = 0;
  int outHead = 0, outCount = 0;
};
Link link;
// The queue and the outbox, apart from the link so that a door that never takes or sends a
// line never touches their pages (the link's own fields are set at start-up). constinit: an
// initialiser run at start-up would write every page of both.
QUENLOW_BIG_DATA constinit NodeMessage queue[kQueueSize];
QUENLOW_BIG_DATA constinit Outgoing outbox[kOutboxSize];

void CloseAll() {
  if (link.sockFd >= 0) close(link.sockFd);
  if (link.lockFd >= 0) close(link.lockFd);
  if (link.dirFd >= 0) close(link.dirFd);
  link.sockFd = link.lockFd = link.dirFd = -1;
  link.node = 0;
}

bool Fail(char* why, std::size_t whySize, const char* what, const char* name) {
  std::snprintf(why, whySize, "%s %s/%s: %s", what, link.folder, name, std::strerror(errno));
  CloseAll();
  return false;
}

bool SocketAddress(std::int16_t node, sockaddr_un& addr, socklen_t& length) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  char name[24];
  host::NodeFileName(node, "sock", name, sizeof name);
  int n = std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/%s", link.folder, name);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof addr.sun_path) return false;
  length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<std::size_t>(n) + 1);
  return true;
}

// Whether another open file description holds the lock on fd's file (the node runs).
bool LockHeld(int fd) {
  struct flock query {};
  query.l_type = F_RDLCK;  // conflicts with the node's write lock
  query.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_GETLK, &query) != 0) return false;
  return query.l_type != F_UNLCK;
}

// The open file of node's file when that node runs, else -1 (a dead node's file, or none).
int OpenLiveNodeFile(std::int16_t node) {
  char name[24];
  host::NodeFileName(node, "node", name, sizeof name);
  int fd = openat(link.dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !LockHeld(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

// What a node wrote in its file: "pid since length\n" and the name's bytes.
struct NodeFileText {
  long pid = 0;
  long long since = 0;
  Str255 name;
};

NodeFileText ReadNodeFile(int fd) {
  NodeFileText out;
  char buf[64 + Str255::kMax];
  ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return out;
  buf[n] = '\0';
  char* end = static_cast<char*>(std::memchr(buf, '\n', static_cast<std::size_t>(n)));
  if (!end) return out;
  int length = 0;
  if (std::sscanf(buf, "%ld %lld %d", &out.pid, &out.since, &length) != 3) return NodeFileText{};
  std::size_t start = static_cast<std::size_t>(end - buf) + 1;
  if (length < 0 || start + static_cast<std::size_t>(length) > static_cast<std::size_t>(n))
    length = 0;  // caught while its node was writing it: the name only is missing
  out.name.assign(std::string_view(buf + start, static_cast<std::size_t>(length)));
  return out;
}

// Calls fn(node) for every node file's number in the folder (a fixed buffer, no allocation).
template <typename Fn>
void ForEachNodeFile(Fn fn) {
  struct Entry {
    ino64_t ino;
    off64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
  };
  alignas(8) static char buf[4096];
  if (lseek(link.dirFd, 0, SEEK_SET) != 0) return;
  for (;;) {
    long n = syscall(SYS_getdents64, link.dirFd, buf, sizeof buf);
    if (n <= 0) return;
    for (long at = 0; at < n;) {
      const Entry* e = reinterpret_cast<const Entry*>(buf + at);
      std::int16_t node = host::NodeOfFileName(e->name, "node");
      if (node != 0) fn(node);
      at += e->reclen;
    }
  }
}

enum class Sent : std::uint8_t { kDone, kFull, kGone };

// One datagram to node's socket, never waiting: kFull while that node's socket queue (a few
// datagrams, as the kernel keeps them) is full, kGone when nobody is bound there.
Sent SendNow(std::int16_t node, const std::uint8_t* text, int length) {
  sockaddr_un addr;
  socklen_t addrLength = 0;
  if (!SocketAddress(node, addr, addrLength)) return Sent::kGone;
  ssize_t sent;
  do {
    sent = sendto(link.sockFd, text, static_cast<std::size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL,
                  reinterpret_cast<const sockaddr*>(&addr), addrLength);
  } while (sent < 0 && errno == EINTR);
  if (sent == length) return Sent::kDone;
  return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Sent::kFull : Sent::kGone;
}

bool Pending(std::int16_t node) {
  for (int i = 0; i < link.outCount; ++i)
    if (outbox[(link.outHead + i) % kOutboxSize].toNode == node) return true;
  return false;
}

// A node busy or not yet scheduled gets its lines a moment later, in order: they wait in the
// outbox (fixed, as the queue) while its socket is full, and go in the waits after.
bool SendTo(std::int16_t node, const std::uint8_t* text, int length) {
  int fd = OpenLiveNodeFile(node);
  if (fd < 0) return false;
  close(fd);
  if (!Pending(node)) {
    Sent sent = SendNow(node, text, length);
    if (sent != Sent::kFull) return sent == Sent::kDone;
  }
  if (link.outCount == kOutboxSize) return false;
  Outgoing& slot = outbox[(link.outHead + link.outCount) % kOutboxSize];
  slot.toNode = node;
  slot.length = static_cast<std::uint8_t>(length);
  slot.queuedNs = host::MonotonicNs();
  std::memcpy(slot.text, text, static_cast<std::size_t>(length));
  ++link.outCount;
  return true;
}

// Before each wait: what waits in the outbox goes while its node's socket takes it; a line that
// could not go for kOutboxPatienceNs (a node that no longer reads) is given up.
void FlushOutbox() {
  if (link.outCount == 0 || link.sockFd < 0) return;
  std::int16_t full[kOutboxSize];
  int fullCount = 0;
  std::int64_t now = host::MonotonicNs();
  int kept = 0;
  for (int i = 0; i < link.outCount; ++i) {
    Outgoing& m = outbox[(link.outHead + i) % kOutboxSize];
    bool blocked = false;
    for (int j = 0; j < fullCount; ++j) blocked = blocked || full[j] == m.toNode;
    if (!blocked) {
      Sent sent = SendNow(m.toNode, m.text, m.length);
      if (sent != Sent::kFull) continue;  // gone, or sent: out of the outbox
      full[fullCount++] = m.toNode;       // its later lines wait behind it
    }
    if (now - m.queuedNs >= outboxPatienceNs) {
      ++link.unsent;
      continue;
    }
    outbox[(link.outHead + kept++) % kOutboxSize] = m;
  }
  link.outCount = kept;
}

// The wait wakes to try again while something waits to go.
std::int64_t OutboxRetryDue() {
  return link.outCount > 0 ? kOutboxRetryNs : -1;
}

// Descriptors a peer passed along with a datagram are never kept.
void CloseRights(msghdr& m) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      close(fd);
    }
  }
}

// The sender's credentials when they came with the datagram.
bool SenderUid(msghdr& m, uid_t& uid) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
        c->cmsg_len == CMSG_LEN(sizeof(ucred))) {
      ucred cred;
      std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
      uid = cred.uid;
      return true;
    }
  }
  return false;
}

// Reads at most a queue's worth of datagrams: each from the door's own user or root, from a
// node's socket and whole goes to the queue while it has room; the rest is dropped and counted,
// so a flood neither grows the door's memory nor keeps it from its caller.
void ReadSocket(bool dropPastRoom) {
  if (link.sockFd < 0) return;
  for (int i = 0; i < kQueueSize && (dropPastRoom || link.count < kQueueSize); ++i) {
    std::uint8_t buf[kMaxText + 1];
    sockaddr_un from{};
    alignas(
        cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int) * kMaxPassedFds)];
    iovec iov{buf, sizeof buf};
    msghdr m{};
    m.msg_name = &from;
    m.msg_namelen = sizeof from;
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    ssize_t n = recvmsg(link.sockFd, &m, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    CloseRights(m);
    uid_t uid;
    if (!SenderUid(m, uid) || (uid != geteuid() && uid != 0) || (m.msg_flags & MSG_TRUNC) ||
        n > kMaxText) {
      ++link.refused;
      continue;
    }
    std::size_t pathLength = 0;
    if (m.msg_namelen > offsetof(sockaddr_un, sun_path))
      pathLength = strnlen(from.sun_path, m.msg_namelen - offsetof(sockaddr_un, sun_path));
    std::int16_t fromNode = host::NodeOfSocketPath(from.sun_path, pathLength);
    if (fromNode == 0) {
      ++link.refused;
      continue;
    }
    if (link.count == kQueueSize) {
      ++link.dropped;
      continue;
    }
    NodeMessage& slot = queue[(link.head + link.count) % kQueueSize];
    slot.fromNode = fromNode;
    slot.length = static_cast<std::uint8_t>(n);
    std::memcpy(slot.text, buf, static_cast<std::size_t>(n));
    ++link.count;
  }
}

// The idle wait's work when the socket is ready.
void Pump() {
  ReadSocket(true);
}

}  // namespace

void Receive() {
  ReadSocket(true);
}

void FillQueue() {
  ReadSocket(false);
}

namespace {

// The folder as an absolute path without links, so that every node names the same sockets
// whatever its working directory.
bool TakeFolder(const char* folder, char* why, std::size_t whySize) {
  if (!folder || !*folder) {
    std::snprintf(why, whySize, "no folder named for the nodes");
    return false;
  }
  if (mkdir(folder, 0700) != 0 && errno != EEXIST) {
    std::snprintf(why, whySize, "cannot make the folder %s: %s", folder, std::strerror(errno));
    return false;
  }
  char resolved[PATH_MAX];
  if (!realpath(folder, resolved)) {
    std::snprintf(why, whySize, "the folder %s: %s", folder, std::strerror(errno));
    return false;
  }
  // The longest socket path: the folder, '/', "9999.sock".
  if (std::strlen(resolved) + 1 + 9 >= kSocketPathMax) {
    std::snprintf(why, whySize, "the folder %s is too long a path for a socket (at most %d bytes)",
                  resolved, static_cast<int>(kSocketPathMax - 11));
    return false;
  }
  std::memcpy(link.folder, resolved, std::strlen(resolved) + 1);
  return true;
}

// The attach socket's rule ends its reason with the attach socket's fix; the nodes share one
// folder, so theirs is another.
void SayNodesFolderFix(char* why, std::size_t whySize) {
  char* fix = std::strstr(why, host::kAttachFolderFix);
  if (!fix) return;
  std::snprintf(fix, whySize - static_cast<std::size_t>(fix - why), "%s",
                "make the folder for the door's user, e.g. /run/quenlow/DOORNAME");
}

void LeaveAtEnd() {
  Leave();
}

}  // namespace

bool Join(const char* folder, std::int16_t node, const Str255& name, char* why,
          std::size_t whySize) {
  if (link.sockFd >= 0) {
    std::snprintf(why, whySize, "already joined as node %d", static_cast<int>(link.node));
    return false;
  }
  if (node < host::kLowestNode || node > host::kHighestNode) {
    std::snprintf(why, whySize, "node %d is not a node number from %d to %d",
                  static_cast<int>(node), host::kLowestNode, host::kHighestNode);
    return false;
  }
  if (!TakeFolder(folder, why, whySize)) return false;
  // Nobody but the door's user or root may put a socket of their own, or move a node's away, in
  // the folder; the attach socket's rule.
  if (!host::AttachFolderIsSafe(link.folder, geteuid(), false, why, whySize)) {
    SayNodesFolderFix(why, whySize);
    return false;
  }
  link.dirFd = open(link.folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (link.dirFd < 0) {
    std::snprintf(why, whySize, "cannot open the folder %s: %s", link.folder, std::strerror(errno));
    return false;
  }

  char lockName[24], sockName[24];
  host::NodeFileName(node, "node", lockName, sizeof lockName);
  host::NodeFileName(node, "sock", sockName, sizeof sockName);
  link.lockFd =
      openat(link.dirFd, lockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (link.lockFd < 0) return Fail(why, whySize, "cannot open", lockName);
  struct stat st {};
  if (fstat(link.lockFd, &st) != 0) return Fail(why, whySize, "cannot look at", lockName);
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    std::snprintf(why, whySize, "%s/%s is not a file of the door's user (uid %ld)", link.folder,
                  lockName, static_cast<long>(geteuid()));
    CloseAll();
    return false;
  }
  struct flock hold {};
  hold.l_type = F_WRLCK;
  hold.l_whence = SEEK_SET;
  if (fcntl(link.lockFd, F_OFD_SETLK, &hold) != 0) {
    if (errno != EAGAIN && errno != EACCES) return Fail(why, whySize, "cannot lock", lockName);
    NodeFileText other = ReadNodeFile(link.lockFd);
    std::snprintf(why, whySize, "node %d is taken by a door that runs now (pid %ld) in %s",
                  static_cast<int>(node), other.pid, link.folder);
    CloseAll();
    return false;
  }
  link.node = node;

  // The lock is ours: a socket file left by this node's last run is stale.
  if (unlinkat(link.dirFd, sockName, 0) != 0 && errno != ENOENT)
    return Fail(why, whySize, "cannot remove the old", sockName);
  link.sockFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (link.sockFd < 0) return Fail(why, whySize, "cannot make the socket", sockName);
  int on = 1;
  if (setsockopt(link.sockFd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0)
    return Fail(why, whySize, "cannot ask credentials on", sockName);
  sockaddr_un addr;
  socklen_t addrLength = 0;
  if (!SocketAddress(node, addr, addrLength) ||
      bind(link.sockFd, reinterpret_cast<const sockaddr*>(&addr), addrLength) != 0)
    return Fail(why, whySize, "cannot bind", sockName);
  if (fchmodat(link.dirFd, sockName, 0600, 0) != 0)
    return Fail(why, whySize, "cannot chmod", sockName);

  char text[64 + Str255::kMax];
  int head =
      std::snprintf(text, sizeof text, "%ld %lld %d\n", static_cast<long>(getpid()),
                    static_cast<long long>(std::time(nullptr)), static_cast<int>(name.size()));
  std::memcpy(text + head, name.view().data(), name.size());
  std::size_t size = static_cast<std::size_t>(head) + name.size();
  if (ftruncate(link.lockFd, 0) != 0 ||
      pwrite(link.lockFd, text, size, 0) != static_cast<ssize_t>(size))
    return Fail(why, whySize, "cannot write", lockName);

  link.head = link.count = 0;
  link.dropped = link.refused = 0;
  link.outHead = link.outCount = 0;
  link.unsent = 0;
  idle::AddFdWithHandler(link.sockFd, Pump);
  idle::AddBeforeWait(FlushOutbox);
  idle::AddDeadline(OutboxRetryDue);
  dos::AddFinalWork(LeaveAtEnd);
  return true;
}

bool Joined() {
  return link.sockFd >= 0;
}

std::int16_t OwnNode() {
  return link.node;
}

int List(NodeEntry* out, int max) {
  if (link.dirFd < 0) return 0;
  if (max > kMaxListed) max = kMaxListed;
  int n = 0;
  ForEachNodeFile([&](std::int16_t node) {
    int fd = OpenLiveNodeFile(node);
    if (fd < 0) return;
    NodeFileText text = ReadNodeFile(fd);
    close(fd);
    // Kept in order of number; past max, the highest numbers give way.
    int at = n;
    while (at > 0 && out[at - 1].node > node) --at;
    if (at >= max) return;
    if (n < max) ++n;
    for (int i = n - 1; i > at; --i) out[i] = out[i - 1];
    out[at].node = node;
    out[at].sinceUnix = text.since;
    out[at].name = text.name;
  });
  return n;
}

int Send(std::int16_t toNode, const std::uint8_t* text, int length) {
  if (link.sockFd < 0) return 0;
  if (length < 0) length = 0;
  if (length > kMaxText) length = kMaxText;
  if (toNode != 0) return SendTo(toNode, text, length) ? 1 : 0;
  int reached = 0;
  ForEachNodeFile([&](std::int16_t node) {
    if (node != link.node && SendTo(node, text, length)) ++reached;
  });
  return reached;
}

bool MessageWaiting() {
  if (link.count == 0) FillQueue();
  return link.count > 0;
}

bool TakeMessage(NodeMessage& out) {
  if (!MessageWaiting()) return false;
  out = queue[link.head];
  link.head = (link.head + 1) % kQueueSize;
  --link.count;
  return true;
}

long Dropped() {
  return link.dropped;
}

long Unsent() {
  return link.unsent;
}

long Refused() {
  return link.refused;
}

void Leave() {
  // The last lines still waiting (a BYE to a node busy this moment) get a moment more: once the
  // node has left, no later wait would send them.
  std::int64_t until = host::MonotonicNs() + kLastSendsNs;
  while (link.outCount > 0 && link.sockFd >= 0 && host::MonotonicNs() < until) {
    FlushOutbox();
    if (link.outCount > 0) poll(nullptr, 0, 2);
  }
  link.unsent += link.outCount;
  if (link.sockFd >= 0) {
    idle::RemoveFd(link.sockFd);
    char sockName[24];
    host::NodeFileName(link.node, "sock", sockName, sizeof sockName);
    unlinkat(link.dirFd, sockName, 0);  // still ours: the node's lock is held until CloseAll
  }
  CloseAll();
  link.count = link.head = 0;
  link.outCount = link.outHead = 0;
}

void SetOutboxPatienceForTest(std::int64_t ns) {
  outboxPatienceNs = ns < 0 ? kOutboxPatienceNs : ns;
}

bool OutboxEmpty() {
  return link.outCount == 0;
}

void ResetForTest() {
  Leave();
  link = Link{};
  outboxPatienceNs = kOutboxPatienceNs;
}

}  // namespace quenlow::nodes
