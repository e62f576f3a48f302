// A temporary folder for one test, removed with everything in it when the test ends.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/testing/test_support_layer.h"

namespace quenlow::testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes a file (relative name) with these exact bytes; returns its full path.
  std::string Write(std::string_view name, std::string_view bytes) const;
  std::string MakeDir(std::string_view name) const;

 private:
  std::string path_;
};

// The whole content of a file, empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Runs body in a child process as a user without privileges (uid and gid 65534 when the tests run
// as root, who could read any file) and returns the text body returned; empty when the child
// could not change its user or failed.
std::string OutputAsUnprivilegedUser(const std::function<std::string()>& body);
// Runs body in a child process as uid (and gid uid) and returns the text body returned; "the
// child failed" when the child could not change its user or failed.
std::string OutputAsUser(unsigned uid, const std::function<std::string()>& body);

}  // namespace quenlow::testing_support
namespace testing_support = quenlow::testing_support;
