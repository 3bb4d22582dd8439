// SPDX-License-Identifier: MIT
#pragma once
// ChildProgram: another program run by a test, its standard input and output on pipes, ended
// by closing its input (release) or as a crash would (kill). Nothing of the test's own, a
// pseudo-terminal's far end above all, stays open in it.
//
//   ChildProgram shell({CORVANE_SHELL_PROGRAM}, {{"CORVANE_COM2", device}});
//   shell.say("InitializeXM 2\n");
//   std::optional<std::string> line = shell.readLine(5s);   // nothing when none came in time

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace corvane::testing {

class ChildProgram {
 public:
  ChildProgram(std::vector<std::string> argv,
               const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      for (int fd = 3; fd < 1024; ++fd) ::close(fd);
      for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~ChildProgram() { release(); }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  pid_t pid() const { return pid_; }

  bool say(const std::string& text) {
    return ::write(stdin_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  // The next line it prints, without its newline; nothing when none comes within `timeout`.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{stdout_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c;
      if (::read(stdout_, &c, 1) != 1) return std::nullopt;
      if (c == '\n') return line;
      line += c;
    }
    return std::nullopt;
  }

  // Ends it as a crash would: nothing of its own is cleaned up.
  void kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    release();
  }

  // Closes its input and waits for it to end.
  void release() {
    if (pid_ <= 0) return;
    ::close(stdin_);
    ::close(stdout_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
};

}  // namespace corvane::testing
