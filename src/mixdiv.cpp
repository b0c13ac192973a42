// mixdiv: divide the integer 27 by the real 2.0 and print the quotient.
//
// The integer is converted to a real before the division, so the quotient is
// 13.5, not the truncated 13.  The program is written against libf2c: libf2c's
// own main records the arguments, installs its signal handlers, connects
// units 0, 5 and 6 to standard error, input and output, registers its exit
// handler and then calls MAIN__ below.  This file keeps those handlers and
// that exit handler from ever acting.

// Fortified calls wherever the compiler optimises, which they need, whatever
// the build type; a level that the flags or the compiler set stands.
#if defined(__OPTIMIZE__) && !defined(_FORTIFY_SOURCE)
#define _FORTIFY_SOURCE 2 // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#endif

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <signal.h> // NOLINT(modernize-deprecated-headers): for its POSIX declarations
#include <unistd.h>

#include <f2c.h>
// f2c.h defines abs, min and max as macros; keep them away from C++ code.
#undef abs
#undef min
#undef max

// f2c.h declares libf2c's types but not its routines: these are libf2c's
// own signatures, with C linkage.
extern "C" {
integer s_wsfe(cilist *control);
int do_fio(ftnint *count, char *item, ftnlen length);
integer e_wsfe();
int s_stop(char *code, ftnlen length);
// libf2c's main calls the program by this name, reserved or not.
int MAIN__(); // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
}

namespace {

// The format: one blank, then the quotient in a field of ten with two decimals.
char format[] = "(1X,F10.2)";

// Write on unit 6 (standard output) with no error and no end-of-file branch.
cilist control = {.cierr = 0, .ciunit = 6, .ciend = 0, .cifmt = format, .cirec = 0};

ftnint item_count = 1;
char stop_code[] = "";

// The signals libf2c's main catches.  Its handlers run the exit processing
// inside the signal: they print a message, cut an appended or read-write
// file off at the stream's position, write the buffered line a second time,
// and can deadlock in an allocation the signal interrupted.  An ignored
// SIGTERM, SIGABRT, SIGFPE or SIGTRAP they replace without a trace.
constexpr std::array caught_signals{SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGFPE, SIGTRAP};

// Holds those signals from before libf2c's main until MAIN__ has put back
// what the parent left.  It must be made before main: libf2c's main
// installs its handlers first thing, and a signal in between would meet
// them.  Made by the start-up code, as every namespace-scope object is.
class HeldSignals {
  public:
    HeldSignals()
    {
        // NOLINTNEXTLINE(misc-include-cleaner): clang-tidy 19 knows sigset_t only from a glibc-internal header
        sigset_t held;
        sigemptyset(&held);
        for (std::size_t i = 0; i < caught_signals.size(); ++i) {
            (void)::sigaction(caught_signals[i], nullptr, &inherited_[i]);
            sigaddset(&held, caught_signals[i]);
        }
        (void)::sigpending(&inherited_pending_);
        (void)::sigprocmask(SIG_BLOCK, &held, &inherited_mask_);
    }

    // The dispositions as inherited (ignored stays ignored, otherwise the
    // default), then those of the six the parent left unblocked unblocked
    // again: a signal that arrived meanwhile is delivered now, and ends the
    // run as the parent expects.  Only they: the rest of the mask stays as
    // inherited, glibc's own two signals too, which a mask set whole would
    // drop, delivering one the parent left blocked and pending.  Ignoring a
    // signal discards it where it is pending, so one the parent left
    // ignored, blocked and pending, which the ignoring here discarded (and
    // for SIGINT and SIGQUIT libf2c's main before it), is sent again:
    // blocked, it stays pending.
    void release() const
    {
        // NOLINTNEXTLINE(misc-include-cleaner): clang-tidy 19 knows sigset_t only from a glibc-internal header
        sigset_t unheld;
        sigemptyset(&unheld);
        for (std::size_t i = 0; i < caught_signals.size(); ++i) {
            (void)::sigaction(caught_signals[i], &inherited_[i], nullptr);
            if (sigismember(&inherited_mask_, caught_signals[i]) == 0) {
                sigaddset(&unheld, caught_signals[i]);
            }
            if (inherited_[i].sa_handler == SIG_IGN && sigismember(&inherited_pending_, caught_signals[i]) == 1) {
                (void)::kill(::getpid(), caught_signals[i]);
            }
        }
        (void)::sigprocmask(SIG_UNBLOCK, &unheld, nullptr);
    }

  private:
    std::array<struct sigaction, caught_signals.size()> inherited_{};
    sigset_t inherited_mask_{};
    sigset_t inherited_pending_{};
};

const HeldSignals held_signals;

// Standard output's buffer: at least as large as the record, so the line
// stays in it until the stream is closed, even on a terminal (where it would
// otherwise be written inside libf2c, which ignores a failure).  Static, so
// that no allocation is left in which a signal could land.
char output_buffer[BUFSIZ];

// libf2c never checks its stream: a line lost to a full disk, a closed
// descriptor, a vanished reader, a hung-up terminal or a file system that
// reports a failed write only at close would still end in status 0.  True
// when the line was delivered; otherwise says why on standard error.  The
// whole line is in the buffer until fclose, so fclose's errno is always the
// reason.  A failure to report on standard error has nowhere left to be
// reported.
bool close_stdout()
{
    if (std::fclose(stdout) == 0) {
        return true;
    }
    (void)std::fprintf(stderr, "mixdiv: write error: %s\n", std::strerror(errno));
    return false;
}

// The run ends here, in the first exit handler to run: handlers run in
// reverse order, and libf2c registered its own before calling MAIN__.  Its
// handler would close units 0 and 6 and cut a seekable stream off at the
// stream's position, emptying an appended log, shortening a longer file and
// removing what other processes appended meanwhile.  The only exit after
// this is registered is s_stop's, with status 0.
void end_run()
{
    std::_Exit(close_stdout() ? EXIT_SUCCESS : EXIT_FAILURE);
}

} // namespace

int MAIN__() // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
{
    held_signals.release();

    // Nothing is written yet: without its exit handler the run could not
    // keep the streams' files whole, so it does not start.  (glibc keeps
    // room for the first 32 handlers; this does not happen there.)
    if (std::atexit(end_run) != 0) {
        (void)std::fputs("mixdiv: cannot register its exit handler\n", stderr);
        std::_Exit(EXIT_FAILURE);
    }

    // Nothing has used standard output yet, so this cannot fail.
    (void)std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);

    // The two inputs.
    const integer number1 = 27;
    const real count = 2.0F;

    // Mixed mode: number1 is converted to a real, so the quotient keeps its half.
    real answer = static_cast<real>(number1) / count;

    // One formatted record on unit 6: begin, hand over the real, end.
    s_wsfe(&control);
    do_fio(&item_count, reinterpret_cast<char *>(&answer), static_cast<ftnlen>(sizeof answer));
    e_wsfe();

    // Stop with an empty code: no message; its exit runs end_run.
    s_stop(stop_code, 0);
    return 0; // not reached: s_stop exits
}
