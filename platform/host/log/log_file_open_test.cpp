// The call log's file: which symbolic links are followed (in sticky and plain folders, owned by
// whom), and what kind of file may be appended to. Links of another user are made with lchown,
// so those cases need root.
#include "platform/host/log/log_file_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>

#include "platform/testing/temp_dir.h"

namespace host {
namespace {

constexpr uid_t kOther = 65534;

struct Opened {
  LogOpen result;
  int err;
  std::string why;
};

Opened Open(const std::string& path, const std::string& line = "a line\n") {
  int fd = -1, err = 0;
  char why[400] = "";
  LogOpen r = OpenLogFile(path.c_str(), fd, err, why, sizeof why);
  if (fd >= 0) {
    EXPECT_EQ(r, LogOpen::kOpen);
    int flags = fcntl(fd, F_GETFL);
    EXPECT_TRUE(flags & O_APPEND);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(fd);
  }
  return {r, err, why};
}

class LogFileOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    sticky_ = dir_.MakeDir("sticky");
    chmod(sticky_.c_str(), 01777);
    plain_ = dir_.MakeDir("plain");
    chmod(plain_.c_str(), 0777);
    target_ = dir_.Write("root-only", "secret\n");
    chmod(target_.c_str(), 0600);
  }
  // A symbolic link at path to target, owned by uid.
  void Link(const std::string& path, const std::string& to, uid_t uid) {
    ASSERT_EQ(symlink(to.c_str(), path.c_str()), 0) << path;
    ASSERT_EQ(lchown(path.c_str(), uid, static_cast<gid_t>(-1)), 0) << path;
  }
  std::string Target() const { return testing_support::ReadWholeFile(target_); }

  testing_support::TempDir dir_;
  std::string sticky_, plain_, target_;
};

TEST_F(LogFileOpen, APlainFileIsCreatedAndAppendedTo) {
  std::string path = sticky_ + "/door.log";
  EXPECT_EQ(Open(path, "one\n").result, LogOpen::kOpen);
  EXPECT_EQ(Open(path, "two\n").result, LogOpen::kOpen);
  EXPECT_EQ(testing_support::ReadWholeFile(path), "one\ntwo\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~0022u);
}

TEST_F(LogFileOpen, LinksAreFollowedAsProtectedSymlinksWould) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another user (lchown)";
  std::string otherFolder = dir_.MakeDir("others");
  chmod(otherFolder.c_str(), 01777);
  ASSERT_EQ(chown(otherFolder.c_str(), kOther, kOther), 0);
  std::string linkedFolder = dir_.MakeDir("logs");
  struct Case {
    const char* what;
    std::string link;  // made to point at the target (or a folder), owned by uid
    std::string to;
    uid_t uid;
    std::string open;  // the path opened
    bool followed;
  } cases[] = {
      {"another user's link in a sticky folder", sticky_ + "/a.log", target_, kOther,
       sticky_ + "/a.log", false},
      {"the door's own link in a sticky folder", sticky_ + "/b.log", target_, geteuid(),
       sticky_ + "/b.log", true},
      {"the folder owner's link in a sticky folder", otherFolder + "/c.log", target_, kOther,
       otherFolder + "/c.log", true},
      {"another user's link in a plain world-writable folder", plain_ + "/d.log", target_, kOther,
       plain_ + "/d.log", true},
      {"another user's link to a folder, on the way", sticky_ + "/dir", linkedFolder, kOther,
       sticky_ + "/dir/new.log", false},
  };
  for (const Case& c : cases) {
    Link(c.link, c.to, c.uid);
    std::string before = Target();
    Opened o = Open(c.open);
    if (c.followed) {
      EXPECT_EQ(o.result, LogOpen::kOpen) << c.what << ": " << o.why << " " << o.err;
    } else {
      EXPECT_EQ(o.result, LogOpen::kRefused) << c.what;
      EXPECT_NE(o.why.find("symbolic link of uid 65534"), std::string::npos) << o.why;
      EXPECT_NE(o.why.find(c.link), std::string::npos) << o.why;
      EXPECT_EQ(Target(), before) << c.what << ": the file behind the link was written";
    }
  }
  EXPECT_EQ(testing_support::ReadWholeFile(linkedFolder + "/new.log"), "") << "nothing created";
}

TEST_F(LogFileOpen, TheRuleHoldsAtEveryLinkALinkLeadsTo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another user (lchown)";
  // The door's own link, in a folder of its own, leads to another user's link in a sticky folder.
  std::string own = dir_.MakeDir("own");
  std::string planted = sticky_ + "/planted";
  Link(planted, target_, kOther);
  struct Case {
    const char* what;
    std::string link;
    std::string to;
    std::string open;
  } cases[] = {
      {"to the planted link itself", own + "/door.log", planted, own + "/door.log"},
      {"to its folder, by a relative path", own + "/via", "../sticky", own + "/via/planted"},
      {"through a second link of the door's own", own + "/again.log", own + "/door.log",
       own + "/again.log"},
  };
  for (const Case& c : cases) {
    Link(c.link, c.to, geteuid());
    Opened o = Open(c.open);
    EXPECT_EQ(o.result, LogOpen::kRefused) << c.what << ": " << o.err;
    EXPECT_NE(o.why.find(planted + " is a symbolic link of uid 65534"), std::string::npos)
        << c.what << ": " << o.why;
    EXPECT_EQ(Target(), "secret\n") << c.what << ": the file behind the links was written";
  }
  // The same chain with the door's own link at the end is followed.
  Link(sticky_ + "/mine", target_, geteuid());
  Link(own + "/mine.log", sticky_ + "/mine", geteuid());
  EXPECT_EQ(Open(own + "/mine.log", "appended\n").result, LogOpen::kOpen);
  EXPECT_EQ(Target(), "secret\nappended\n");
}

TEST_F(LogFileOpen, LinksEndAtFortyAsTheKernelsDo) {
  // A loop, and a chain just over the kernel's count, fail as the kernel's own walk would.
  std::string a = dir_.path() + "/a", b = dir_.path() + "/b";
  ASSERT_EQ(symlink(b.c_str(), a.c_str()), 0);
  ASSERT_EQ(symlink(a.c_str(), b.c_str()), 0);
  Opened loop = Open(a);
  EXPECT_EQ(loop.result, LogOpen::kFailed);
  EXPECT_EQ(loop.err, ELOOP);
  std::string chain = dir_.MakeDir("chain");
  std::string log = chain + "/log";
  for (int i = 0; i < 41; ++i) {
    std::string link = chain + "/l" + std::to_string(i);
    std::string to = i == 0 ? log : chain + "/l" + std::to_string(i - 1);
    ASSERT_EQ(symlink(to.c_str(), link.c_str()), 0);
  }
  EXPECT_EQ(Open(chain + "/l39").result, LogOpen::kOpen) << "forty links";
  Opened over = Open(chain + "/l40");
  EXPECT_EQ(over.result, LogOpen::kFailed);
  EXPECT_EQ(over.err, ELOOP);
  // /dev/stderr leads through /proc/self/fd to whatever standard error is.
  EXPECT_EQ(Open("/dev/stderr", "").result, LogOpen::kOpen);
}

TEST_F(LogFileOpen, TheLogTakesTheLowestFreeDescriptorAsAPlainOpenWould) {
  // The folders held during the walk are closed first: a host's recipe may count on where the
  // door's own descriptors land, and the check of inherited ones must see the log as the door's.
  int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowest, 0);
  close(lowest);
  std::string own = dir_.MakeDir("deep");
  ASSERT_EQ(symlink((own + "/door.log").c_str(), (plain_ + "/via.log").c_str()), 0);
  int fd = -1, err = 0;
  char why[400] = "";
  ASSERT_EQ(OpenLogFile((plain_ + "/via.log").c_str(), fd, err, why, sizeof why), LogOpen::kOpen);
  EXPECT_EQ(fd, lowest);
  close(fd);
}

TEST_F(LogFileOpen, WhatMayBeAppendedTo) {
  // A FIFO with a reader and a character device are the sysop's choice; a folder or a FIFO
  // nobody reads fail as opens do.
  std::string fifo = dir_.path() + "/log.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  EXPECT_EQ(Open(fifo).result, LogOpen::kOpen);
  close(reader);
  Opened unread = Open(fifo);
  EXPECT_EQ(unread.result, LogOpen::kFailed);
  EXPECT_EQ(unread.err, ENXIO);
  EXPECT_EQ(Open("/dev/null").result, LogOpen::kOpen);
  Opened folder = Open(plain_);
  EXPECT_EQ(folder.result, LogOpen::kFailed);
  EXPECT_EQ(folder.err, EISDIR);
  Opened missing = Open(dir_.path() + "/nowhere/door.log");
  EXPECT_EQ(missing.result, LogOpen::kFailed);
  EXPECT_EQ(missing.err, ENOENT);
  // A block device is never a log.
  std::string block = dir_.path() + "/disk";
  if (mknod(block.c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0) {
    Opened disk = Open(block);
    if (disk.result != LogOpen::kFailed) {  // where the device itself may be opened at all
      EXPECT_EQ(disk.result, LogOpen::kRefused);
      EXPECT_NE(disk.why.find("not a regular file"), std::string::npos) << disk.why;
    }
  }
}

}  // namespace
}  // namespace host
