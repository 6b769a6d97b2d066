/* Runs one command and reports its wall time and peak memory, for compare.py.
   usage: measure_run TIMEOUT_SECONDS STDERR_FILE COMMAND [ARG...]
   Prints "status wall_ns maxrss_kb cpu_ns" on stdout, where status is the command's exit code,
   or -N when signal N ended it, or "timeout", or "cannot-run" when it could not be started. The command's stdout goes to /dev/null.
   Spawning from this small program (and not from the Python script) matters: Linux carries a
   process's peak RSS across exec, so the child's figure starts at the size of whoever spawned
   it. */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static volatile pid_t child = 0;
static volatile sig_atomic_t timed_out = 0;

static void on_alarm(int sig) {
  (void)sig;
  timed_out = 1;
  if (child > 0) kill(child, SIGKILL); /* not reaped yet: the id is still the child's */
}

static long long ns(const struct timespec* t) { return t->tv_sec * 1000000000LL + t->tv_nsec; }

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: measure_run TIMEOUT_SECONDS STDERR_FILE COMMAND [ARG...]\n");
    return 64;
  }
  unsigned timeout = (unsigned)strtoul(argv[1], NULL, 10);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);

  struct sigaction sa = {0};
  sa.sa_handler = on_alarm;
  sigaction(SIGALRM, &sa, NULL);

  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid;
  int err = posix_spawn(&pid, argv[3], &fa, NULL, argv + 3, environ);
  if (err != 0) {
    fprintf(stderr, "measure_run: cannot run %s: %s\n", argv[3], strerror(err));
    printf("cannot-run 0 0 0\n");
    return 0;
  }
  child = pid;
  if (timeout > 0) alarm(timeout);
  int status;
  struct rusage ru;
  while (wait4(pid, &status, 0, &ru) < 0) {
    if (errno != EINTR) {
      perror("measure_run: wait4");
      return 1;
    }
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  alarm(0);

  long long cpu = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000000LL +
                  (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1000LL;
  if (timed_out)
    printf("timeout");
  else if (WIFSIGNALED(status))
    printf("%d", -WTERMSIG(status));
  else
    printf("%d", WEXITSTATUS(status));
  printf(" %lld %ld %lld\n", ns(&end) - ns(&start), ru.ru_maxrss, cpu);
  return 0;
}
