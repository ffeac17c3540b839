// Report files of the tests: a scratch directory per test, whole-file reads
// and writes, and the process's open descriptors.
#ifndef QSTLGEO_TESTS_SUPPORT_FILES_H
#define QSTLGEO_TESTS_SUPPORT_FILES_H

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace qstlgeo_test {

// A fresh directory, removed with everything in it at the end of the scope.
class ScratchDir {
 public:
  ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A test with a scratch directory of its own, for the files it writes.
class ScratchDirTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / name; }
  // Writes bytes to the file name of the scratch directory, making the
  // directories on its way; its path.
  std::string Write(const std::string& name, const std::string& bytes) const;

  ScratchDir dir_;
};

// The bytes of a regular file; nothing when there is no such file.
std::optional<std::string> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// A Unix socket bound at path, which no one can open as a file: its
// descriptor, or -1 when it cannot be made.
int BindUnixSocket(const std::string& path);

// Open descriptor -> what it refers to (the readlink of /proc/self/fd/N).
std::map<int, std::string> OpenDescriptors();

}  // namespace qstlgeo_test

#endif  // QSTLGEO_TESTS_SUPPORT_FILES_H
