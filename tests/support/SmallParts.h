// The sizes by which the load and the save of a large register split their
// work (the parts its bytes are checked in, the windows of entries its save
// encodes ahead), made small while a TSmallParts lives, so that small files
// take the same paths. Defined beside the load; declared here for the tests
// and the fuzz targets alone. Not thread-safe.
#pragma once

#include <cstddef>

// 0 puts the program's own size back.
void UstawCzescSprawdzania(size_t bajty);
void UstawOknoZapisu(size_t wpisy);

class TSmallParts {
 public:
  TSmallParts(size_t part, size_t window) {
    UstawCzescSprawdzania(part);
    UstawOknoZapisu(window);
  }
  ~TSmallParts() {
    UstawCzescSprawdzania(0);
    UstawOknoZapisu(0);
  }
  TSmallParts(const TSmallParts&) = delete;
  TSmallParts& operator=(const TSmallParts&) = delete;
};
