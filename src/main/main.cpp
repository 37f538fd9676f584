// The entry point: wires the process's console, its path and the failure
// report channel to the program.
#include <string>
#include <vector>

#include "main/Argumenty.h"
#include "main/Program.h"
#include "platform/CodePage.h"
#include "platform/ConsoleCodePages.h"
#include "platform/Locale.h"
#include "platform/Process.h"
#include "platform/Signals.h"
#include "platform/StdConsole.h"
#include "register/PlikDanych.h"

int main(int argc, char** argv) {
  PrepareProcess();
  CatchEndRequests();
  // The code page for texts, read from the locale once, here, and handed to
  // whatever reads, writes or shows a text.
  const TCodePage& codePage = TCodePage::System();
  DecimalSeparator();
  TConsoleCodePages kodyKonsoli;
  const std::string program = ExecutablePath();
  // The name the program was started under; its own file's when that is empty.
  std::string modul = argc > 0 && argv[0] != nullptr ? FileNamePart(argv[0]) : "";
  if (modul.empty()) modul = FileNamePart(program);
  if (modul.empty()) modul = "pracownicy";
  TStdInput wejscie;
  TStdOutput wyjscie;
  // Without the executable's folder there is no data file to take: never
  // another folder's.
  const std::string sciezkaDanych = program.empty() ? std::string() : SciezkaDanych(program);
  // --help or --version alone: the answer, and nothing opened, locked or read.
  const std::vector<std::string> argumenty(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (const auto odpowiedz = OdpowiedzNaArgumenty(argumenty, sciezkaDanych)) {
    return PokazLinie(*odpowiedz, wejscie, wyjscie, codePage, modul, WriteErrorReport);
  }
  return Program(sciezkaDanych, wejscie, wyjscie, codePage, modul, WriteErrorReport);
}
