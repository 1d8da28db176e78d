// A program's words and environment in the form execve and posix_spawn take: for starting this test binary (or
// another program) as a child with this process's environment, some entries left out and others added.
#pragma once

#include <string>
#include <utility>
#include <vector>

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

} // namespace oktest
