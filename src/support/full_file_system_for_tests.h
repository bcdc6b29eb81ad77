#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_folder.h"

namespace quorlex {

// A small file system of the test's own, mounted over a folder, holding the settings
// file and a filler that takes every free block.
class FullFileSystem {
 public:
  explicit FullFileSystem(const std::string& options) {
    mounted_ = ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  // Mounted over the folder at, made when missing.
  FullFileSystem(const std::string& options, const std::string& at) : mountPoint(at) {
    std::filesystem::create_directories(at);
    mounted_ = ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~FullFileSystem() {
    if (mounted_) ::umount(mountPoint.c_str());
  }
  bool Mounted() const { return mounted_; }
  void Fill() {
    std::ofstream filler(mountPoint + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }

  TestFolder folder;
  std::string mountPoint = folder.path();

 private:
  bool mounted_ = false;
};

}  // namespace quorlex
