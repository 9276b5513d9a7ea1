#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "TempDir.h"

namespace zqtest {

/// A program a test runs in the background. Its standard input is /dev/null, or a pipe the
/// test writes to; its standard output and standard error are kept in files. The object
/// kills it when it goes.
class ChildProcess {
public:
    /// The program argv[0] (a path) with its arguments; with `withInput` its standard
    /// input is a pipe fed by writeInput.
    explicit ChildProcess(std::vector<std::string> argv, bool withInput = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Starts it and returns at once.
    void launch();
    /// Waits until it ends: its exit status (128 + signal), or -1 past the deadline.
    int wait(int timeoutMs);
    /// Ends it (SIGTERM, then SIGKILL after 10 s) and reaps it. False when it was not
    /// running.
    bool stop();

    /// Writes `text` to its standard input (a pipe: see the constructor). False when
    /// there is no pipe or the program no longer reads.
    bool writeInput(const std::string& text);
    /// Closes its standard input: the program reads end of file.
    void closeInput();

    /// Whether it has not ended (it is reaped when it has).
    bool running();
    pid_t pid() const { return _pid; }
    /// Its exit status once it ended (see wait()).
    int status() const { return _status; }

    /// What it wrote to standard output so far.
    std::string output() const;
    /// What it wrote to standard error so far.
    std::string errors() const;
    /// Waits until its standard output holds `text` `count` times; false when it ended
    /// first or the deadline passed.
    bool waitForOutput(const std::string& text, size_t count, int timeoutMs);
    /// Writes `line` and a line feed to its standard input, then waits until its standard
    /// output holds `done` once more than before; false when it did not.
    bool console(const std::string& line, const std::string& done, int timeoutMs);

private:
    std::vector<std::string> _argv;
    bool _withInput;
    int _input = -1;  ///< the write end of the standard input pipe
    TempDir _files;
    pid_t _pid = -1;
    int _status = -1;
};

/// How often `text` occurs in `haystack`.
size_t occurrences(const std::string& haystack, const std::string& text);

}  // namespace zqtest
