// A fresh folder for a test's files, removed with everything in it.
#pragma once

#include <string>
#include <vector>

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  static void Write(const std::string& path, const std::string& bytes);
  // The file's bytes; "<none>" when it cannot be read.
  static std::string Read(const std::string& path);
  // The names of what the folder holds, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};
