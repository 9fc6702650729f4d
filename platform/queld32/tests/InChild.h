#pragma once
// Runs a test's body in a forked child, for what must not outlive it: a port grant,
// a dropped capability. The child's standard error is what the test reads back.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct ChildRun {
    bool exited = false;  // false also when the child could not be started or waited for
    int status = -1;      // its exit status: what body returned
    std::string err;      // all it wrote on standard error
};

inline ChildRun InChild(const std::function<int()>& body)
{
    ChildRun run;
    int out[2];
    if (pipe(out) != 0) {
        ADD_FAILURE() << "no pipe for the child";
        return run;
    }
    const pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "no child";
        close(out[0]);
        close(out[1]);
        return run;
    }
    if (child == 0) {
        close(out[0]);
        dup2(out[1], STDERR_FILENO);
        _exit(body());
    }
    close(out[1]);
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        run.err.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "the child was lost";
        return run;
    }
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    return run;
}
