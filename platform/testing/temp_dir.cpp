#include "platform/testing/temp_dir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quenlow::testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quenlow-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files and folders made by a test must not stop the clean-up.
  for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::string full = path_ + "/" + std::string(name);
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full;
}

std::string TempDir::MakeDir(std::string_view name) const {
  std::string full = path_ + "/" + std::string(name);
  std::filesystem::create_directories(full);
  return full;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {

// body's text from a child that became uid first (when become).
std::string OutputOfChild(bool become, unsigned uid, const std::function<std::string()>& body,
                          const std::string& failed) {
  int fds[2];
  if (pipe(fds) != 0) return failed;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (become && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(1);
    std::string out = body();
    if (write(fds[1], out.data(), out.size()) < 0) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : failed;
}

}  // namespace

std::string OutputAsUnprivilegedUser(const std::function<std::string()>& body) {
  return OutputOfChild(geteuid() == 0, 65534, body, std::string());
}

std::string OutputAsUser(unsigned uid, const std::function<std::string()>& body) {
  return OutputOfChild(true, uid, body, "the child failed");
}

}  // namespace quenlow::testing_support
