// A program's words and environment in the form execve and posix_spawn take: for starting this test binary (or
// another program) as a child with this process's environment, some entries left out and others added; this
// program's own file, and a child run to its end for what it writes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace oktest {

class ChildCommand {
  public:
    // `args` the words (the program first); the environment this process's, without the entries that begin
    // with `dropPrefix` (none when empty), with `extra` added.
    ChildCommand(std::vector<std::string> args, const std::vector<std::string>& extra,
                 const std::string& dropPrefix = std::string())
        : args_(std::move(args)) {
        for (char** e = environ; e && *e; ++e)
            if (dropPrefix.empty() || std::string(*e).rfind(dropPrefix, 0) != 0)
                env_.emplace_back(*e);
        env_.insert(env_.end(), extra.begin(), extra.end());
        for (std::string& a : args_)
            argv_.push_back(a.data());
        argv_.push_back(nullptr);
        for (std::string& e : env_)
            envp_.push_back(e.data());
        envp_.push_back(nullptr);
    }
    ChildCommand(const ChildCommand&) = delete;
    ChildCommand& operator=(const ChildCommand&) = delete;

    const char* program() const { return args_.front().c_str(); }
    char* const* argv() const { return argv_.data(); }
    char* const* envp() const { return envp_.data(); }

  private:
    std::vector<std::string> args_;
    std::vector<std::string> env_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

// This program's own file (/proc/self/exe); empty when it cannot be read.
inline std::string thisProgramFile() {
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    if (n <= 0 || n >= static_cast<ssize_t>(self.size()))
        return std::string();
    self.resize(static_cast<size_t>(n));
    return self;
}

// Runs `program` with the words `argv` and the environment `envp` to its end, what it writes on its standard
// output read into `out`; its wait status, -1 when it did not start.
inline int runForOutput(const char* program, char* const* argv, char* const* envp, std::string* out) {
    out->clear();
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program, &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    char buffer[4096];
    for (ssize_t n; error == 0 && (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        out->append(buffer, static_cast<size_t>(n));
    ::close(pipe[0]);
    int status = -1;
    if (error != 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return status;
}

} // namespace oktest
