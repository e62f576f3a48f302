// The call log's file: which folders, symbolic links and files on its path are trusted (the
// door's user's or root's; in a folder others can write, only a sticky one and only the door's
// user's or root's entries), and what kind of file may be appended to. Folders, links and files
// of another user are made with chown and lchown, so those cases need root.
#include "platform/host/log/log_file_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/testing/temp_dir.h"

namespace quenlow::host {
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

// Every folder on the path and every link followed is the door's user's or root's; a folder
// others can write counts only when it is sticky and the entry in it is the door's user's or
// root's. The kernel's protected-symlinks rule alone follows a link in a folder that is not
// sticky: that folder's owner could make a root door create or append to any file.
TEST_F(LogFileOpen, FoldersLinksAndFilesAreTheDoorsUsersOrRoots) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make folders, links and files of another user";
  std::string otherSticky = dir_.MakeDir("others");
  chmod(otherSticky.c_str(), 01777);
  ASSERT_EQ(chown(otherSticky.c_str(), kOther, kOther), 0);
  std::string theirs = dir_.MakeDir("theirs");  // another user's folder, not sticky
  chmod(theirs.c_str(), 0755);
  ASSERT_EQ(chown(theirs.c_str(), kOther, kOther), 0);
  std::string group = dir_.MakeDir("group");
  chmod(group.c_str(), 0775);
  std::string closed = dir_.MakeDir("closed");  // root's, nobody else may write
  chmod(closed.c_str(), 0755);
  std::string linkedFolder = dir_.MakeDir("logs");
  std::string theirFile = sticky_ + "/their.log";
  ASSERT_EQ(close(open(theirFile.c_str(), O_WRONLY | O_CREAT, 0666)), 0);
  ASSERT_EQ(chown(theirFile.c_str(), kOther, kOther), 0);
  std::string theirFileClosed = closed + "/their.log";
  ASSERT_EQ(close(open(theirFileClosed.c_str(), O_WRONLY | O_CREAT, 0666)), 0);
  ASSERT_EQ(chown(theirFileClosed.c_str(), kOther, kOther), 0);
  struct Case {
    const char* what;
    std::string link;  // made to point at to, owned by uid (none when empty)
    std::string to;
    uid_t uid;
    std::string open;     // the path opened
    const char* refusal;  // nullptr: opened
  } cases[] = {
      {"another user's link in a sticky folder", sticky_ + "/a.log", target_, kOther,
       sticky_ + "/a.log", "a.log is a symbolic link of uid 65534 in the sticky folder"},
      {"the door's own link in a sticky folder", sticky_ + "/b.log", target_, geteuid(),
       sticky_ + "/b.log", nullptr},
      {"a link in a sticky folder of another user's", otherSticky + "/c.log", target_, kOther,
       otherSticky + "/c.log", "the folder " /* + otherSticky */},
      {"another user's link in a plain world-writable folder", plain_ + "/d.log", target_, kOther,
       plain_ + "/d.log", "can be written by users other than its owner and is not sticky"},
      {"another user's link to a folder, on the way", sticky_ + "/dir", linkedFolder, kOther,
       sticky_ + "/dir/new.log", "dir is a symbolic link of uid 65534"},
      {"the owner's link in a folder of another user's", theirs + "/e.log", target_, kOther,
       theirs + "/e.log", "belongs to uid 65534, not to the door's user (uid 0) or root"},
      {"a new file in a folder of another user's", "", "", 0, theirs + "/new.log",
       "belongs to uid 65534, not to the door's user (uid 0) or root"},
      {"a new file in a group-writable folder", "", "", 0, group + "/new.log",
       "can be written by users other than its owner and is not sticky"},
      {"another user's link in a folder nobody else may write", closed + "/f.log", target_, kOther,
       closed + "/f.log", "f.log is a symbolic link of uid 65534 in the folder"},
      {"another user's file in a sticky folder", "", "", 0, theirFile,
       "their.log belongs to uid 65534, not to the door's user (uid 0) or root, in a folder "
       "others can write"},
      {"another user's file in a folder nobody else may write", "", "", 0, theirFileClosed,
       nullptr},
      {"a new file of the door's in a sticky folder", "", "", 0, sticky_ + "/mine.log", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.link.empty()) Link(c.link, c.to, c.uid);
    std::string before = Target();
    Opened o = Open(c.open);
    if (c.refusal == nullptr) {
      EXPECT_EQ(o.result, LogOpen::kOpen) << o.why << " " << o.err;
    } else {
      EXPECT_EQ(o.result, LogOpen::kRefused) << o.err;
      EXPECT_NE(o.why.find(c.refusal), std::string::npos) << o.why;
      EXPECT_EQ(Target(), before) << "the file behind the link was written";
    }
  }
  EXPECT_EQ(testing_support::ReadWholeFile(linkedFolder + "/new.log"), "") << "nothing created";
  struct stat st {};
  EXPECT_NE(stat((theirs + "/new.log").c_str(), &st), 0) << "created in another user's folder";
  EXPECT_EQ(testing_support::ReadWholeFile(theirFile), "") << "another user's file was written";
  EXPECT_EQ(
      Open(otherSticky + "/x.log").why.find("the folder " + otherSticky + " belongs to uid 65534"),
      0u);
}

TEST_F(LogFileOpen, ARelativePathIsHeldToTheRuleFromTheRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
  std::string theirs = dir_.MakeDir("theirs");
  chmod(theirs.c_str(), 0755);
  ASSERT_EQ(chown(theirs.c_str(), kOther, kOther), 0);
  std::string inner = dir_.MakeDir("theirs/inner");  // root's own, inside theirs
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(inner.c_str()), 0);
  Opened o = Open("door.log");
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(o.result, LogOpen::kRefused);
  EXPECT_NE(o.why.find("the folder " + theirs + " belongs to uid 65534"), std::string::npos)
      << o.why;
}

// The same rule for a door of another user (uid 4242, a child that changed to it).
TEST_F(LogFileOpen, AnotherUsersDoorTrustsItselfAndRootOnly) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
  constexpr uid_t kDoor = 4242;
  chmod(dir_.path().c_str(), 0755);
  std::string own = dir_.MakeDir("own");
  ASSERT_EQ(chown(own.c_str(), kDoor, kDoor), 0);
  std::string mine = own + "/mine.log";
  ASSERT_EQ(close(open(mine.c_str(), O_WRONLY | O_CREAT, 0644)), 0);
  ASSERT_EQ(chown(mine.c_str(), kDoor, kDoor), 0);
  Link(own + "/via.log", mine, kDoor);
  Link(sticky_ + "/root.log", mine, 0);
  Link(sticky_ + "/other.log", mine, kOther);
  struct Case {
    std::string path;
    const char* want;  // "open", or a piece of the refusal
  } cases[] = {
      {own + "/via.log", "open"},
      {sticky_ + "/root.log", "open"},
      {sticky_ + "/other.log", "is a symbolic link of uid 65534 in the sticky folder"},
      {plain_ + "/new.log", "can be written by users other than its owner and is not sticky"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string out = testing_support::OutputAsUser(kDoor, [&] {
      int fd = -1, err = 0;
      char why[400] = "";
      LogOpen r = OpenLogFile(c.path.c_str(), fd, err, why, sizeof why);
      return r == LogOpen::kOpen ? std::string("open")
                                 : std::string(why) + " " + std::to_string(err);
    });
    EXPECT_NE(out.find(c.want), std::string::npos) << out;
  }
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
  ASSERT_EQ(symlink((own + "/door.log").c_str(), (sticky_ + "/via.log").c_str()), 0);
  int fd = -1, err = 0;
  char why[400] = "";
  ASSERT_EQ(OpenLogFile((sticky_ + "/via.log").c_str(), fd, err, why, sizeof why), LogOpen::kOpen)
      << why;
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
}  // namespace quenlow::host
