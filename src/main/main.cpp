// The entry point: wires the process's console, its path and the failure
// report channel to the program.
#include <string>

#include "main/Program.h"
#include "platform/CodePage.h"
#include "platform/StdConsole.h"
#include "platform/System.h"
#include "register/PlikDanych.h"

namespace {

// The file name without its folder.
std::string NazwaPliku(const std::string& sciezka) {
  return sciezka.substr(FolderPart(sciezka).size());
}

}  // namespace

int main(int argc, char** argv) {
  PrepareProcess();
  CatchEndRequests();
  TCodePage::System();
  DecimalSeparator();
  TConsoleCodePages kodyKonsoli;
  const std::string program = ExecutablePath();
  // The name the program was started under; its own file's when that is empty.
  std::string modul = argc > 0 && argv[0] != nullptr ? NazwaPliku(argv[0]) : "";
  if (modul.empty()) modul = NazwaPliku(program);
  if (modul.empty()) modul = "pracownicy";
  TStdInput wejscie;
  TStdOutput wyjscie;
  // Without the executable's folder there is no data file to take: never
  // another folder's.
  return Program(program.empty() ? std::string() : SciezkaDanych(program), wejscie, wyjscie,
                 modul, WriteErrorReport);
}
