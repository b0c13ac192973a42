// Runs a program as a child process with its standard streams set up on
// purpose, and collects the bytes it writes and how it ended.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace child {

// What the child's standard input is.
enum class Input {
    closed,    // no descriptor 0 at all
    empty,     // /dev/null
    data,      // a pipe holding a few bytes, its write end closed
    open_pipe, // a pipe that never sees end-of-file while the child runs
    terminal,  // a pseudo-terminal
};

// What the child's standard output is.
enum class Output {
    pipe,        // a pipe read to end-of-file
    file,        // a regular file, read back after the child ends
    terminal,    // a pseudo-terminal in raw mode, so bytes pass unchanged
    full,        // /dev/full: every write fails with ENOSPC
    closed,      // no descriptor 1 at all
    broken_pipe, // a pipe whose read end is closed before the child starts
    hung_up,     // a pseudo-terminal whose master side is closed: writes fail with EIO
};

// The names of the kinds, as test names and messages show them.
std::string name(Input kind);
std::string name(Output kind);
inline void PrintTo(Input kind, std::ostream *out)
{
    *out << name(kind);
}
inline void PrintTo(Output kind, std::ostream *out)
{
    *out << name(kind);
}

struct Setup {
    std::vector<std::string> args{}; // after the program name
    Input input = Input::empty;
    Output output = Output::pipe;
    bool ignore_sigpipe = false;
};

struct Result {
    std::string out;        // what reached standard output
    std::string err;        // what reached standard error
    int status = 0;         // as waitpid reports it
    bool timed_out = false; // killed because it did not finish in time
    std::string input_left; // Input::data: what the child left unread
};

// Runs program under setup; a child still running after half a minute is
// killed and reported as timed out.
Result run(const std::string &program, const Setup &setup);

// The bytes a data input holds.
inline constexpr const char *input_bytes = "27 2.0\n";

} // namespace child
