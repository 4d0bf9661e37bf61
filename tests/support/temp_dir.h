#pragma once
// A temporary folder for one test, removed with everything in it afterwards.
// Tests point the home and data folders here, never at the real home.
#include <string>

namespace rv::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + rel
  std::string file(const std::string& rel) const;
  // Writes bytes to rel (creating folders on the way) and returns its full path.
  std::string write(const std::string& rel, const std::string& bytes) const;
  // Reads a whole file; empty when it cannot be read.
  static std::string read(const std::string& full_path);

 private:
  std::string path_;
};

}  // namespace rv::test
