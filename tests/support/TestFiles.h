// Files for tests: a file's bytes read and written whole, a fresh directory
// of the test's own, and a child process for tests that kill a program at
// random moments.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/Exit.h"

namespace tarv::test {

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A new directory in the system's temporary directory, its name starting
// with `prefix`; empty when none could be made.
inline std::filesystem::path MakeTempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// A forked node for crash tests: `body` runs in the child (the program's
// end ends the child at once) with the write end of a pipe, on which it
// writes a byte each time it is about to do what may be killed; the parent
// gets the child's pid and the read end. The child ends with 0 when `body`
// returns.
struct ChildNode {
  pid_t Pid = -1;
  int Ready = -1;
};

[[noreturn]] inline void ChildEnd(int code) { std::_Exit(code); }

inline ChildNode ForkNode(const std::function<void(int ready)>& body) {
  ChildNode child;
  int pipes[2];
  if (pipe(pipes) != 0) return child;
  child.Pid = fork();
  if (child.Pid == 0) {
    SetEndHook(ChildEnd);
    close(pipes[0]);
    body(pipes[1]);
    std::_Exit(0);
  }
  close(pipes[1]);
  child.Ready = pipes[0];
  return child;
}

}  // namespace tarv::test
