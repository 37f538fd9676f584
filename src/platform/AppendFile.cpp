#include "platform/AppendFile.h"

// Each side of the platform layer opens in its own way (Opened).

std::unique_ptr<TAppendFile> TAppendFile::Open(const std::string& path, TFound& found) {
  return Opened(path, found, true);
}

std::unique_ptr<TAppendFile> TAppendFile::ForReading(const std::string& path, TFound& found) {
  return Opened(path, found, false);
}
