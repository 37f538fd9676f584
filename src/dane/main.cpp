// The entry point of pracownicy-dane: hands the arguments, the standard
// channels and the data file beside the executable to the commands.
#include <iostream>
#include <string>
#include <vector>

#include "dane/Commands.h"
#include "platform/CodePage.h"
#include "platform/Process.h"
#include "register/PlikDanych.h"

int main(int argc, char** argv) {
  PrepareProcess();         // a closed output pipe is a write failure, not a signal
  BinaryStandardStreams();  // CSV lines end in CR LF on Windows too, not CR CR LF
  // The code page for texts, as the program reads and writes them here.
  const TCodePage& codePage = TCodePage::System();
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Without the executable's folder there is no default file: never another
  // folder's dane.dat.
  const std::string program = ExecutablePath();
  return RunDane(args, program.empty() ? std::string() : SciezkaDanych(program), codePage,
                 std::cout, std::cerr);
}
