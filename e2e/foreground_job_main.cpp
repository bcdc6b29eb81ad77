// The shell's part when a person at a terminal runs a program: the program runs as a
// job in a process group of its own that owns the terminal, while this process (the
// session's leader, in another group of the same session) waits for it. A Ctrl-Z then
// stops the job, as at a shell with job control; on its own terminal's session leader
// a program's group has no such shell and the system drops the stop. The terminal's
// settings are left as the job leaves them. Exits with the job's exit status, or 128
// plus the signal that ended it.
//
//   quorlex-foreground-job PROGRAM [ARGS...]

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  // Giving the terminal away from the group that owns it is the shell's own business.
  signal(SIGTTOU, SIG_IGN);
  const pid_t job = fork();
  if (job < 0) return 127;
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGTTOU, SIG_DFL);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  // Both sides set the group, so the terminal is the job's before either goes on.
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  int status = 0;
  while (waitpid(job, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
