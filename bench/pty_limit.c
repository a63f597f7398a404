/* The machine's limit for the benchmarks: the least a program can do on a
 * caller's pty. It puts its standard input in raw mode, writes one byte at
 * once (the first byte a start-up can send), then answers every byte it
 * reads with one byte, until its input ends. The benchmarks run it on a pty
 * made like the program's and time it in the same run, key by key, so that
 * the program's figures stand next to what the kernel and the pty allow on
 * this machine at this moment. Plain C and plain system calls: nothing of
 * the program's own layers, which are what is being measured. */
#include <termios.h>
#include <unistd.h>

int main(void) {
  struct termios before, raw;
  const int terminal = tcgetattr(0, &before) == 0;
  if (terminal) {
    raw = before;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
  }
  char byte = '.';
  if (write(1, &byte, 1) != 1) return 1;
  while (read(0, &byte, 1) == 1)
    if (write(1, &byte, 1) != 1) break;
  if (terminal) tcsetattr(0, TCSANOW, &before);
  return 0;
}
