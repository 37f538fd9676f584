#include "platform/ConsoleCodePages.h"

// A terminal takes and shows the bytes of the locale's character set, which
// is the code page for texts.
TConsoleCodePages::TConsoleCodePages() = default;
TConsoleCodePages::~TConsoleCodePages() = default;
