#pragma once
// Child processes for the update tests, through posix_spawn: Qt's process
// class starts children with a raw clone() that ThreadSanitizer cannot follow.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

struct Child {
    pid_t pid = -1;
    int out = -1;  // the child's standard output
};

// Starts `program` (looked up in PATH) with its standard input from
// /dev/null and its standard output on a pipe.
inline Child spawn_child(const QString& program, const QStringList& args)
{
    std::vector<QByteArray> storage {program.toLocal8Bit()};
    for (const QString& a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    Child child;
    if (posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    child.out = pipe_fds[0];
    return child;
}

// Runs to the end; gives the exit code (-1 when it could not run) and output.
inline int run_child(const QString& program, const QStringList& args, QByteArray* output = nullptr)
{
    Child c = spawn_child(program, args);
    if (c.pid < 0) {
        ::close(c.out);
        return -1;
    }
    QByteArray out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(c.out, buf, sizeof buf)) > 0)
        out.append(buf, n);
    ::close(c.out);
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    if (output)
        *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
