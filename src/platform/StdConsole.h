// The process's standard input and output as console channels. Standard
// output passes each line on at once when it is a terminal.
#pragma once

#include "platform/ConsoleDevice.h"

class TStdInput : public TConsoleInput {
 public:
  TStdInput();
  size_t Read(char* buffer, size_t count, int& error) override;
  bool Ready() override;
  bool Interactive() const override { return interactive_; }

 private:
  bool interactive_;
};

class TStdOutput : public TConsoleOutput {
 public:
  TStdOutput();
  bool Write(const char* buffer, size_t count, int& error) override;
  bool Interactive() const override { return interactive_; }
  bool Discarding() const override;

 private:
  bool interactive_;
};
