// Runs a program as a child process with its standard streams set up on
// purpose, and collects the bytes it writes and how it ended.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

namespace child {

// What the child's standard input is.
enum class Input : std::uint8_t {
    closed,    // no descriptor 0 at all
    empty,     // /dev/null
    data,      // a pipe holding a few bytes, its write end closed
    open_pipe, // a pipe that never sees end-of-file while the child runs
    terminal,  // a pseudo-terminal in raw mode, a few bytes typed ahead
};

// What the child's standard output is.
enum class Output : std::uint8_t {
    pipe,        // a pipe read to end-of-file
    file,        // the file opened for reading and writing at its start, as by 1<>
    append,      // the file opened for appending, as by >>
    terminal,    // a pseudo-terminal in raw mode, so bytes pass unchanged
    full,        // /dev/full: every write fails with ENOSPC
    closed,      // no descriptor 1 at all
    broken_pipe, // a pipe whose read end is closed before the child starts
    hung_up,     // a pseudo-terminal whose master side is closed: writes fail with EIO
};

// What the child's standard error is.
enum class Error : std::uint8_t {
    pipe,   // a pipe read to end-of-file
    append, // the file opened for appending, with an open of its own, as by 2>>
};

// The names of the kinds, in the order of their enumerators, as test names
// and messages show them.
inline constexpr std::array input_names{"closed", "empty", "data", "open_pipe", "terminal"};
inline constexpr std::array output_names{"pipe", "file",   "append",      "terminal",
                                         "full", "closed", "broken_pipe", "hung_up"};
inline constexpr std::array error_names{"pipe", "append"};
static_assert(input_names.size() == static_cast<std::size_t>(Input::terminal) + 1);
static_assert(output_names.size() == static_cast<std::size_t>(Output::hung_up) + 1);
static_assert(error_names.size() == static_cast<std::size_t>(Error::append) + 1);

inline std::string name(Input kind)
{
    return input_names.at(static_cast<std::size_t>(kind));
}
inline std::string name(Output kind)
{
    return output_names.at(static_cast<std::size_t>(kind));
}
inline std::string name(Error kind)
{
    return error_names.at(static_cast<std::size_t>(kind));
}

// A kind shows as its name, in GoogleTest's messages and test names too.
template <typename Kind> auto operator<<(std::ostream &out, Kind kind) -> decltype(name(kind), out)
{
    return out << name(kind);
}

struct Setup {
    std::vector<std::string> args{}; // after the program name
    Input input = Input::empty;
    Output output = Output::pipe;
    Error error = Error::pipe;
    // The file that Output::file, Output::append and Error::append open:
    // this path, or where it is empty, a scratch file holding file_before.
    std::string file{};
    std::string file_before{};
    // The child's signals are set up whole, whatever this process inherited:
    // these ignored and every other at its default; exactly these blocked
    // (glibc's own two too, which only a raw system call can block); these
    // sent to it, blocked, before it starts.
    std::vector<int> ignored_signals{};
    std::vector<int> blocked_signals{};
    std::vector<int> pending_signals{};
    // Traced, to read the signal state the child ends with (Result::at_exit).
    // Such a child must write less than a pipe holds: it is read only once
    // it has ended.
    bool signals_at_exit = false;
    rlim_t file_size_limit = RLIM_INFINITY; // the child's RLIMIT_FSIZE
    mode_t umask = 022;                     // the child's, whatever this process's is
    // The descriptors the child holds beyond its three streams, at their
    // numbers: none other, whatever this process inherited or opened.
    std::vector<int> kept_descriptors{};
    // A guard against a child that hangs, not a figure about it: generous
    // enough for a run under valgrind on a loaded two-core machine.
    std::chrono::milliseconds time_limit = std::chrono::seconds(30);
};

// Signal numbers, in order.
using Signals = std::vector<int>;

// A process's signal state, as its /proc status shows it: what a child it
// started would inherit, but the caught ones, whose handlers exec drops.
struct SignalState {
    Signals blocked;
    Signals pending; // the thread's own and the process's
    Signals ignored;
    Signals caught;
};

struct Result {
    // What reached each stream: for a stream on the file, all the file
    // holds after the child ended.
    std::string out;
    std::string err;
    int status = 0;                       // as waitpid reports it
    bool timed_out = false;               // killed because it did not finish in time
    std::string input_left;               // Input::data and Input::terminal: what the child left unread
    std::optional<SignalState> at_exit{}; // Setup::signals_at_exit: as the child was about to exit
};

// Runs program under setup; a child still running after its time limit is
// killed and reported as timed out.
Result run(const std::string &program, const Setup &setup);

// Whether libfaketime is preloaded into every child, as by faketime(1) and
// reprotest's time variation: it opens descriptors of its own as a program
// starts.
inline bool libfaketime_preloaded()
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the suite does not change its environment
    const char *preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::string_view(preload).find("libfaketime") != std::string_view::npos;
}

// The bytes a data input holds, and a terminal's typed ahead.
inline constexpr const char *input_bytes = "27 2.0\n";

} // namespace child
