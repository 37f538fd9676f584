// The console window's code pages as TConsoleCodePages (ConsoleCodePages.h)
// left them.
#pragma once

// Puts back the console's code pages that a TConsoleCodePages changed, once;
// does nothing when none are changed. Safe from a console control handler.
void RestoreConsoleCodePages();
