// Runs a program and writes its peak resident set, in kilobytes, to a file:
//   pracownicy-peak OUTPUT PROGRAM [ARGUMENT]...
// The program's standard streams are this one's. Its status is this one's
// status. A program started straight from the Python driver would report the
// driver's own resident set as its peak (a forked child starts with its
// parent's pages), so bench/run.py measures memory through this small one.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT PROGRAM [ARGUMENT]...\n", argv[0]);
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) return 127;
  if (child == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child) return 127;
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 127;
  std::fprintf(out, "%ld\n", usage.ru_maxrss);
  std::fclose(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
