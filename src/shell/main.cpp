// kvydos: the DOS-style command interpreter.
//   kvydos FILE [ARGS]   runs a batch file (a DOS name, or a host path with '/')
//   kvydos /C LINE       runs one command line
//   kvydos               shows the prompt and reads lines from standard input
// The exit status is that of the last program run, 0 when none ran; 1 when
// the command given could not be found, 130 when Ctrl-C ended a batch run.
// A host program that ends a /C line takes kvydos's place, so a signal that
// ends it ends kvydos.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos.h"
#include "shell/host.h"
#include "shell/interpreter.h"

int main(int argc, char** argv) {
  pc::SetCommandLine(argc, argv);
  kvydos::InstallInterruptHandler();
  kvydos::DosDrives drives;
  kvydos::SpawnRunner runner;
  kvydos::Interpreter shell(drives, runner, std::cout);

  if (argc < 2) {
    kvydos::FdLineInput input(STDIN_FILENO);
    shell.RunPrompt(input);
  } else {
    std::string first = argv[1];
    std::string rest;
    for (int i = 2; i < argc; ++i) {
      rest += ' ';
      rest += argv[i];
    }
    if (pc::UpperAscii(first) == "/C") {
      shell.RunLastLine(rest);
    } else if (first.find('/') != std::string::npos) {
      std::vector<std::string> args(argv + 2, argv + argc);
      shell.RunBatchFile(first, first, std::move(args));
    } else {
      shell.RunLine(first + rest);
    }
  }
  std::cout.flush();
  if (shell.interrupted()) return 130;
  if (shell.top_not_found()) return 1;
  return shell.status();
}
