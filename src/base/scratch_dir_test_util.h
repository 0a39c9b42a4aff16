#pragma once

// A private directory for a test, removed with all it holds afterwards.
// Tests check ok() first: if it could not be made, nothing may be written
// anywhere else instead.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tijiao-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (ok()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

  // Creates the file |name| (and its directories) with |mode|.
  std::string AddFile(const std::string& name, mode_t mode) const {
    if (!ok()) return "";
    std::string file = path_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd >= 0) close(fd);
    chmod(file.c_str(), mode);
    return file;
  }

  std::string AddDir(const std::string& name) const {
    if (!ok()) return "";
    std::string dir = path_ + "/" + name;
    std::filesystem::create_directories(dir);
    return dir;
  }

 private:
  std::string path_;
};
