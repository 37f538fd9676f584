// The code pages that the fuzz targets of the data file go through: the two
// built in (Windows-1250, UTF-8), character sets the system converts (a byte
// a letter: ISO-8859-2; up to three: EUC-JP; up to four: GB18030), and one
// that does not keep ASCII as it is (Shift JIS puts a yen sign at 0x5C),
// which the program takes as unknown: Windows-1250.
#pragma once

#include <vector>

#include "FuzzCheck.h"
#include "platform/CodePage.h"

struct TFuzzCodePage {
  const TCodePage* codePage;
  const char* name;
  bool exact;  // every text of a file comes back as it was read
};

inline const std::vector<TFuzzCodePage>& FuzzCodePages() {
  static const TCodePage latin2("ISO-8859-2"), eucJp("EUC-JP"), gb18030("GB18030"),
      shiftJis("SHIFT_JIS");
  static const std::vector<TFuzzCodePage> pages = [] {
    FUZZ_CHECK(latin2.Kind() == TCodePage::TKind::kCharset &&
                   eucJp.Kind() == TCodePage::TKind::kCharset &&
                   gb18030.Kind() == TCodePage::TKind::kCharset,
               "the system does not convert ISO-8859-2, EUC-JP or GB18030");
    FUZZ_CHECK(shiftJis.Kind() == TCodePage::TKind::kWindows1250,
               "Shift JIS, which does not keep ASCII, is not taken as unknown");
    return std::vector<TFuzzCodePage>{{&TCodePage::Windows1250(), "Windows-1250", true},
                                      {&TCodePage::Utf8(), "UTF-8", false},
                                      {&latin2, "ISO-8859-2", true},
                                      {&eucJp, "EUC-JP", false},
                                      {&gb18030, "GB18030", false},
                                      {&shiftJis, "Shift JIS (unknown)", true}};
  }();
  return pages;
}
