#include "child.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <signal.h> // NOLINT(modernize-deprecated-headers): for its POSIX declarations
#include <stdlib.h> // NOLINT(modernize-deprecated-headers): for its POSIX declarations
#include <sys/ioctl.h>
#include <sys/poll.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace child {
namespace {

[[noreturn]] void fail(const char *what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// A descriptor, closed when it goes out of scope.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd &operator=(Fd &&other) noexcept
    {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }

    [[nodiscard]] int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

struct Pair {
    Fd parent; // the end this process keeps
    Fd child;  // the end the child gets; -1 for a closed stream
    Fd held{}; // kept open while the child runs: a typed-ahead terminal's master side
};

Fd checked(int fd, const char *what)
{
    if (fd < 0) {
        fail(what);
    }
    return Fd(fd);
}

// A pipe whose read end this process keeps (Direction::from_child) or
// whose write end it keeps (Direction::to_child).
enum class Direction : std::uint8_t { from_child, to_child };

Pair make_pipe(Direction direction)
{
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    const bool reads = direction == Direction::from_child; // fds[0] is the read end
    return {.parent = Fd(fds[reads ? 0 : 1]), .child = Fd(fds[reads ? 1 : 0])};
}

// A pseudo-terminal in raw mode, so that what the child writes arrives as
// it is: this process keeps the master side, the child gets the slave.
Pair make_pty()
{
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        fail("openpty");
    }
    Pair pty{.parent = Fd(master), .child = Fd(slave)};
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    termios mode{};
    if (::tcgetattr(slave, &mode) != 0) {
        fail("tcgetattr");
    }
    ::cfmakeraw(&mode);
    if (::tcsetattr(slave, TCSANOW, &mode) != 0) {
        fail("tcsetattr");
    }
    return pty;
}

// How many bytes a terminal holds for reading.
std::size_t pending(int fd)
{
    int count = 0;
    // NOLINTNEXTLINE(misc-include-cleaner): FIONREAD comes from <sys/ioctl.h> by way of the kernel's headers
    if (::ioctl(fd, FIONREAD, &count) != 0) {
        fail("FIONREAD");
    }
    return static_cast<std::size_t>(count);
}

std::string read_all(int fd)
{
    std::string bytes;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

// The file that a setup's streams are opened on; a scratch file is removed
// when this goes out of scope.
class File {
  public:
    explicit File(const Setup &setup) : path_(setup.file)
    {
        if (!path_.empty()) {
            return;
        }
        path_ = (std::filesystem::temp_directory_path() / "mixdiv-test-XXXXXX").string();
        const Fd fd = checked(::mkostemp(path_.data(), O_CLOEXEC), "mkostemp");
        scratch_ = true;
        const std::string &bytes = setup.file_before;
        if (::write(fd.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            fail("write");
        }
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File()
    {
        if (scratch_) {
            ::unlink(path_.c_str());
        }
    }

    // A new open of the file, as a shell redirection makes one.
    [[nodiscard]] Fd open(int flags) const { return checked(::open(path_.c_str(), flags | O_CLOEXEC), "open"); }
    [[nodiscard]] std::string read() const { return read_all(open(O_RDONLY).get()); }

  private:
    std::string path_;
    bool scratch_ = false;
};

Pair input(Input kind)
{
    switch (kind) {
    case Input::closed:
        return {};
    case Input::empty:
        return {.parent = Fd(), .child = checked(::open("/dev/null", O_RDONLY | O_CLOEXEC), "/dev/null")};
    case Input::data: {
        Pair pipe = make_pipe(Direction::to_child);
        const std::string bytes = input_bytes;
        if (::write(pipe.parent.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            fail("write");
        }
        // Keep a copy of the read end to see afterwards what was left
        // unread; the write end closes as this returns.
        Fd keep = checked(::fcntl(pipe.child.get(), F_DUPFD_CLOEXEC, 3), "dup");
        return {.parent = std::move(keep), .child = std::move(pipe.child)};
    }
    case Input::open_pipe:
        return make_pipe(Direction::to_child);
    case Input::terminal: {
        Pair pty = make_pty();
        const std::string bytes = input_bytes;
        if (::write(pty.parent.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            fail("write");
        }
        // The line discipline takes them from the master side in its own
        // time: only once the slave side holds them all are they typed ahead.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pending(pty.child.get()) < bytes.size()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                throw std::runtime_error("the typed-ahead bytes never reached the terminal");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A second descriptor of the slave side shows afterwards what was
        // left unread; the master side stays open, or the terminal hangs up.
        Fd keep = checked(::fcntl(pty.child.get(), F_DUPFD_CLOEXEC, 3), "dup");
        return {.parent = std::move(keep), .child = std::move(pty.child), .held = std::move(pty.parent)};
    }
    }
    std::abort();
}

// A new open of the setup's file, which there is whenever a stream is on it.
Fd open_file(const File *file, int flags)
{
    if (file == nullptr) {
        std::abort();
    }
    return file->open(flags);
}

Pair output(Output kind, const File *file)
{
    switch (kind) {
    case Output::pipe:
        return make_pipe(Direction::from_child);
    case Output::file:
        return {.parent = Fd(), .child = open_file(file, O_RDWR)};
    case Output::append:
        return {.parent = Fd(), .child = open_file(file, O_WRONLY | O_APPEND)};
    case Output::terminal:
        return make_pty();
    case Output::full:
        return {.parent = Fd(), .child = checked(::open("/dev/full", O_WRONLY | O_CLOEXEC), "/dev/full")};
    case Output::closed:
        return {};
    case Output::broken_pipe:
        // The read end closes as this returns.
        return {.parent = Fd(), .child = make_pipe(Direction::from_child).child};
    case Output::hung_up:
        // The master side closes as this returns.
        return {.parent = Fd(), .child = make_pty().child};
    }
    std::abort();
}

// Standard error is made as standard output of the same kind is.
Pair error(Error kind, const File *file)
{
    return output(kind == Error::pipe ? Output::pipe : Output::append, file);
}

bool on_file(const Setup &setup)
{
    return setup.output == Output::file || setup.output == Output::append || setup.error == Error::append;
}

pollfd readable(int fd)
{
    return {.fd = fd, .events = POLLIN, .revents = 0};
}

// Reads every descriptor in fds to its end (a terminal's end reads as EIO)
// into the matching string; false when the time ran out first.
bool drain(std::vector<std::pair<int, std::string *>> fds, std::chrono::steady_clock::time_point deadline)
{
    while (!fds.empty()) {
        std::vector<pollfd> wanted;
        std::ranges::transform(fds, std::back_inserter(wanted), readable, &std::pair<int, std::string *>::first);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        const int ready = ::poll(wanted.data(), wanted.size(), static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            fail("poll");
        }
        for (std::size_t i = wanted.size(); i-- > 0;) {
            if (wanted[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(wanted[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                fds[i].second->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno == EIO) {
                fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
            } else if (errno != EINTR && errno != EAGAIN) {
                fail("read");
            }
        }
    }
    return true;
}

// The signals of a mask as /proc shows it, in hexadecimal, signal 1 the
// lowest bit.
Signals signals_of(std::string_view hex)
{
    Signals signals;
    for (std::size_t digit = 0; digit < hex.size(); ++digit) {
        const char shown = hex[hex.size() - 1 - digit];
        const int value = shown <= '9' ? shown - '0' : shown - 'a' + 10;
        for (int bit = 0; bit < 4; ++bit) {
            if (((value >> bit) & 1) != 0) {
                signals.push_back((static_cast<int>(digit) * 4) + bit + 1);
            }
        }
    }
    return signals;
}

// NOLINTNEXTLINE(misc-include-cleaner): clang-tidy 19 knows pid_t only from <time.h>
SignalState signal_state(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::array<Signals, 5> fields;
    std::array<bool, 5> found{};
    constexpr std::array<std::string_view, 5> names{"SigBlk:", "SigPnd:", "ShdPnd:", "SigIgn:", "SigCgt:"};
    for (std::string line; std::getline(status, line);) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (line.starts_with(names[i])) {
                std::istringstream hex(line.substr(names[i].size()));
                std::string digits;
                hex >> digits;
                fields.at(i) = signals_of(digits);
                found.at(i) = true;
            }
        }
    }
    if (!std::ranges::all_of(found, [](bool field) { return field; })) {
        throw std::runtime_error("no signal state in /proc/" + std::to_string(pid) + "/status");
    }
    // Pending for the thread or the process, each once, in order.
    std::set<int> waiting(fields[1].begin(), fields[1].end());
    waiting.insert(fields[2].begin(), fields[2].end());
    return {.blocked = fields[0],
            .pending = Signals(waiting.begin(), waiting.end()),
            .ignored = fields[3],
            .caught = fields[4]};
}

// Waits for the child to end, until the deadline; false when it still runs.
// A traced child is let go on from each stop, a signal passed on as it
// came; at_exit, where given, takes its signal state as it is about to exit.
bool reap(pid_t pid, int &status, std::chrono::steady_clock::time_point deadline,
          std::optional<SignalState> *at_exit = nullptr)
{
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        // Only a traced child reports its stops without WUNTRACED.
        if (ended == pid && WIFSTOPPED(status)) {
            const int event = status >> 16;
            if (event == PTRACE_EVENT_EXIT && at_exit != nullptr) {
                *at_exit = signal_state(pid);
            }
            // An event's stop and a group-stop go on without a signal.
            const int passed = event == 0 ? WSTOPSIG(status) : 0;
            if (::ptrace(PTRACE_CONT, pid, nullptr, passed) != 0 && errno != ESRCH) {
                fail("ptrace");
            }
            continue;
        }
        if (ended == pid) {
            return true;
        }
        if (ended < 0 && errno != EINTR) {
            fail("waitpid");
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Descriptors 0 to 2 of this process must be taken, so that no pipe made here
// lands on one of them (the suite may itself run with a stream closed).
void hold_standard_streams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", O_RDWR) != fd) {
            fail("/dev/null");
        }
    }
}

// A SIGCHLD that this process inherited ignored would have the kernel reap
// its children before waitpid could say how they ended.
void see_children_end()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGCHLD, &action, nullptr) != 0) {
        fail("sigaction");
    }
}

} // namespace

Result run(const std::string &program, const Setup &setup)
{
    hold_standard_streams();
    see_children_end();
    std::optional<File> file;
    if (on_file(setup)) {
        file.emplace(setup);
    }
    const File *target = file ? &*file : nullptr;
    Pair in = input(setup.input);
    Pair out = output(setup.output, target);
    Pair err = error(setup.error, target);

    std::vector<std::string> args{program};
    args.insert(args.end(), setup.args.begin(), setup.args.end());
    std::vector<char *> argv;
    // execv takes the arguments as char *, which only a string that is not const gives.
    // cppcheck-suppress constParameterReference
    std::ranges::transform(args, std::back_inserter(argv), [](std::string &arg) { return arg.data(); });
    argv.push_back(nullptr);

    struct sigaction ignore_action = {};
    ignore_action.sa_handler = SIG_IGN;
    sigemptyset(&ignore_action.sa_mask);
    const std::array<unsigned long, 8> default_kernel_action{};
    std::array<bool, _NSIG> ignored{};
    for (const int signal : setup.ignored_signals) {
        ignored.at(static_cast<std::size_t>(signal)) = true;
    }
    // The mask as the kernel takes it, signal 1 the lowest bit: glibc's
    // sigprocmask and sigaddset leave out glibc's own two signals.
    constexpr std::size_t word_bits = sizeof(unsigned long) * 8;
    std::array<unsigned long, (_NSIG - 1 + word_bits - 1) / word_bits> blocked{};
    for (const int signal : setup.blocked_signals) {
        if (signal < 1 || signal >= _NSIG) {
            throw std::out_of_range("not a signal: " + std::to_string(signal));
        }
        const auto bit = static_cast<std::size_t>(signal - 1);
        blocked.at(bit / word_bits) |= 1UL << (bit % word_bits);
    }
    // The descriptors this process may hold, up to a bound.
    rlimit open_files{};
    const int descriptors = ::getrlimit(RLIMIT_NOFILE, &open_files) == 0 && open_files.rlim_cur < 65536
                                ? static_cast<int>(open_files.rlim_cur)
                                : 65536;
    // No core file from a test that ends the child by a signal.
    const rlimit no_core{.rlim_cur = 0, .rlim_max = 0};
    const rlimit file_size{.rlim_cur = setup.file_size_limit, .rlim_max = setup.file_size_limit};

    // A failed exec sends its errno back on this pipe; a successful one
    // closes it.
    Pair exec_error = make_pipe(Direction::from_child);
    // A traced child says on the first pipe when its signals are set up,
    // and waits for the second's end-of-file, until it is traced: traced
    // before, a SIGCONT it sent itself would stop it.
    Pair ready = setup.signals_at_exit ? make_pipe(Direction::from_child) : Pair{};
    Pair traced = setup.signals_at_exit ? make_pipe(Direction::to_child) : Pair{};

    const pid_t pid = ::fork();
    if (pid < 0) {
        fail("fork");
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int in_fd = in.child.get();
        const int out_fd = out.child.get();
        if (in_fd >= 0 ? ::dup2(in_fd, 0) < 0 : ::close(0) < 0) {
            ::_exit(126);
        }
        if (out_fd >= 0 ? ::dup2(out_fd, 1) < 0 : ::close(1) < 0) {
            ::_exit(126);
        }
        if (::dup2(err.child.get(), 2) < 0) {
            ::_exit(126);
        }
        // Every other descriptor closes at exec, but those kept: one by one
        // where close_range is missing (an emulator's).
        // NOLINTNEXTLINE(misc-include-cleaner): CLOSE_RANGE_CLOEXEC comes from <unistd.h> by way of glibc's bits
        if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int fd = 3; fd < descriptors; ++fd) {
                (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
            }
        }
        for (const int fd : setup.kept_descriptors) {
            if (::fcntl(fd, F_SETFD, 0) != 0) {
                ::_exit(126);
            }
        }
        ::umask(setup.umask);
        // SIGKILL and SIGSTOP have no disposition to set.  glibc refuses its
        // own two signals, which a parent may have left ignored, as
        // dpkg-buildpackage's does: the kernel's own call puts every signal
        // back to its default, from an action all zeros (SIG_DFL, whatever
        // the architecture's layout), as large as any kernel's.
        for (int signal = 1; signal < _NSIG; ++signal) {
            const bool ignore = ignored.at(static_cast<std::size_t>(signal));
            if (signal == SIGKILL || signal == SIGSTOP) {
                continue;
            }
            // NOLINTNEXTLINE(misc-include-cleaner): SYS_rt_sigaction comes from <sys/syscall.h> by way of glibc's bits
            if (ignore
                    ? ::sigaction(signal, &ignore_action, nullptr) != 0
                    : ::syscall(SYS_rt_sigaction, signal, default_kernel_action.data(), nullptr, sizeof blocked) != 0) {
                ::_exit(126);
            }
        }
        if (::setrlimit(RLIMIT_CORE, &no_core) != 0 || ::setrlimit(RLIMIT_FSIZE, &file_size) != 0) {
            ::_exit(126);
        }
        // A blocked signal sent now stays pending across exec.
        // NOLINTNEXTLINE(misc-include-cleaner): SYS_rt_sigprocmask comes from <sys/syscall.h> by way of glibc's bits
        if (::syscall(SYS_rt_sigprocmask, SIG_SETMASK, blocked.data(), nullptr, sizeof blocked) != 0) {
            ::_exit(126);
        }
        for (const int signal : setup.pending_signals) {
            if (::kill(::getpid(), signal) != 0) {
                ::_exit(126);
            }
        }
        // A group of its own, so that a child that hangs is killed with
        // whatever it started (strace's tracee, which outlives strace).
        if (::setpgid(0, 0) != 0) {
            ::_exit(126);
        }
        if (traced.child.get() >= 0) {
            char any = 0;
            traced.parent.reset();
            if (::write(ready.child.get(), &any, 1) != 1 || ::read(traced.child.get(), &any, 1) != 0) {
                ::_exit(126);
            }
        }
        ::execv(argv[0], argv.data());
        const int reason = errno;
        [[maybe_unused]] const ssize_t sent = ::write(exec_error.child.get(), &reason, sizeof reason);
        ::_exit(127);
    }

    // The child's ends belong to the child alone now: only then do the
    // pipes and terminals report their end when it exits.
    in.child.reset();
    out.child.reset();
    err.child.reset();
    exec_error.child.reset();
    ready.child.reset();
    if (char any = 0; setup.signals_at_exit && ::read(ready.parent.get(), &any, 1) == 1) {
        // Its exec stops it as an event, not as a SIGTRAP that a blocked
        // SIGTRAP would leave pending.
        constexpr long options = PTRACE_O_TRACEEXEC | PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL;
        if (::ptrace(PTRACE_SEIZE, pid, nullptr, options) != 0) {
            ::kill(pid, SIGKILL);
            fail("ptrace");
        }
    }
    traced = {};
    if (int reason = 0;
        ::read(exec_error.parent.get(), &reason, sizeof reason) == static_cast<ssize_t>(sizeof reason)) {
        int status = 0;
        (void)reap(pid, status, std::chrono::steady_clock::time_point::max());
        throw std::system_error(reason, std::generic_category(), "exec " + program);
    }

    Result result;
    const auto deadline = std::chrono::steady_clock::now() + setup.time_limit;
    std::vector<std::pair<int, std::string *>> streams;
    if (setup.error == Error::pipe) {
        streams.emplace_back(err.parent.get(), &result.err);
    }
    if (setup.output == Output::pipe || setup.output == Output::terminal) {
        streams.emplace_back(out.parent.get(), &result.out);
    }
    // A traced child's stops are answered while it runs, and its streams
    // read once it has ended.
    bool reaped = false;
    bool ended = false;
    if (setup.signals_at_exit) {
        reaped = reap(pid, result.status, deadline, &result.at_exit);
        ended = reaped && drain(streams, deadline);
    } else {
        ended = drain(streams, deadline) && (reaped = reap(pid, result.status, deadline));
    }
    if (!ended) {
        // With its group: whatever it started there, which may hold its
        // streams, ends too.  A group that is gone had only the child,
        // which has ended.
        result.timed_out = true;
        if (::kill(-pid, SIGKILL) != 0 && !reaped) {
            ::kill(pid, SIGKILL);
            (void)reap(pid, result.status, std::chrono::steady_clock::time_point::max());
            fail("kill of the child's process group");
        }
        if (!reaped) {
            (void)reap(pid, result.status, std::chrono::steady_clock::time_point::max());
        }
    }

    if (file && (setup.output == Output::file || setup.output == Output::append)) {
        result.out = file->read();
    }
    if (file && setup.error == Error::append) {
        result.err = file->read();
    }
    if (setup.input == Input::data) {
        // The write end is closed, so this ends at what the child left.
        result.input_left = read_all(in.parent.get());
    }
    if (setup.input == Input::terminal) {
        // What the terminal still holds, which a read of that much returns at once.
        result.input_left.resize(pending(in.parent.get()));
        if (::read(in.parent.get(), result.input_left.data(), result.input_left.size()) !=
            static_cast<ssize_t>(result.input_left.size())) {
            fail("read");
        }
    }
    return result;
}

} // namespace child
