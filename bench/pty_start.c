/* Start-up time for the benchmarks: runs a program on a pty of its own, as
 * its controlling terminal and its standard input, output and error (a
 * cooked pty of 80 x 25, as the whole-program benchmarks make one), and
 * prints the microseconds from the exec of the program to the first byte it
 * writes on the pty, and the CPU time the process used from the exec until
 * then (which the machine's other work does not stretch); the program is
 * then killed.
 * Both times are taken on the same monotonic clock by processes that do
 * nothing else meanwhile, so the figure holds no time of the benchmark's own.
 * Usage: pty_start PROGRAM [ARG...]   (exit 1 when the program never wrote)
 * Prints: microseconds-to-first-byte CPU-microseconds */
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* The CPU time the scheduler counted for `pid`, in microseconds. */
static double CpuMicroseconds(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/schedstat", (int)pid);
  FILE* f = fopen(path, "r");
  unsigned long long ns = 0;
  if (f) {
    if (fscanf(f, "%llu", &ns) != 1) ns = 0;
    fclose(f);
  }
  return ns / 1e3;
}

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: pty_start PROGRAM [ARG...]\n");
    return 2;
  }
  int master, slave, stamp[2];
  struct winsize size = {25, 80, 0, 0};
  if (openpty(&master, &slave, NULL, NULL, &size) != 0 || pipe(stamp) != 0) {
    perror("pty_start");
    return 2;
  }
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    close(slave);
    close(stamp[0]);
    const double execed[2] = {Now(), CpuMicroseconds(getpid())};
    if (write(stamp[1], execed, sizeof execed) != sizeof execed) _exit(127);
    close(stamp[1]);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  close(stamp[1]);
  struct pollfd p = {master, POLLIN, 0};
  const int ready = poll(&p, 1, 10000);
  const double spoke = Now();
  double execed[2] = {0, 0};
  const int stamped = read(stamp[0], execed, sizeof execed) == sizeof execed;
  char byte;
  const int wrote = ready == 1 && (p.revents & POLLIN) && read(master, &byte, 1) == 1;
  const double cpu = CpuMicroseconds(child);
  kill(child, SIGKILL);
  waitpid(child, NULL, 0);
  if (!stamped || !wrote) {
    fprintf(stderr, "pty_start: %s wrote nothing on its pty\n", argv[1]);
    return 1;
  }
  printf("%.0f %.0f\n", spoke - execed[0], cpu - execed[1]);
  return 0;
}
