// The entry point: wires the process's console, its path and the failure
// report channel to the program.
#include <string>

#include "main/Program.h"
#include "platform/CodePage.h"
#include "platform/StdConsole.h"
#include "platform/System.h"
#include "register/PlikDanych.h"

int main(int argc, char** argv) {
  PrepareProcess();
  TCodePage::System();
  DecimalSeparator();
  TConsoleCodePages kodyKonsoli;
  std::string nazwa = argc > 0 && argv[0] != nullptr ? argv[0] : "pracownicy";
  std::string modul = nazwa.substr(FolderPart(nazwa).size());
  TStdInput wejscie;
  TStdOutput wyjscie;
  return Program(SciezkaDanych(ExecutablePath()), wejscie, wyjscie, modul, WriteErrorReport);
}
