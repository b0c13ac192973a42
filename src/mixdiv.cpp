// mixdiv: divide the integer 27 by the real 2.0 and print the quotient.
//
// The integer is converted to a real before the division, so the quotient is
// 13.5, not the truncated 13.  The program is written against libf2c: libf2c's
// own main records the arguments, installs its signal handlers, connects
// units 0, 5 and 6 to standard error, input and output, registers its exit
// handler and then calls MAIN__ below.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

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

// libf2c's handlers for these signals run its exit processing inside the
// signal, which writes the buffered line a second time, print "Interrupt" or
// "Killed" and exit with status 1.  At their defaults the signal ends the run,
// and the parent sees which.  libf2c keeps an ignored SIGINT or SIGQUIT
// ignored, so those stay as they are; an ignored SIGTERM it has already
// replaced, beyond recall.
void default_termination_signals()
{
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            (void)std::signal(signal, SIG_DFL);
        }
    }
}

// libf2c never checks its stream: a line lost to a full disk, a closed
// descriptor, a vanished reader or a hung-up terminal would still end in
// status 0.  True when the line was delivered; otherwise says why on
// standard error.
bool flush_stdout()
{
    const bool flush_failed = std::fflush(stdout) != 0;
    const int reason = errno;
    if (!flush_failed && std::ferror(stdout) == 0) {
        return true;
    }
    // An error flag without a failed flush means the stream wrote before the
    // flush (MAIN__ could not make it hold the record), and that write's
    // reason is lost.  A failure to report on standard error has nowhere left
    // to be reported.
    if (flush_failed) {
        (void)std::fprintf(stderr, "mixdiv: write error: %s\n", std::strerror(reason));
    } else {
        (void)std::fputs("mixdiv: write error\n", stderr);
    }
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
    std::_Exit(flush_stdout() ? EXIT_SUCCESS : EXIT_FAILURE);
}

} // namespace

int MAIN__() // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
{
    default_termination_signals();

    // Nothing is written yet: without its exit handler the run could not
    // keep the streams' files whole, so it does not start.  (glibc keeps
    // room for the first 32 handlers; this does not happen there.)
    if (std::atexit(end_run) != 0) {
        (void)std::fputs("mixdiv: cannot register its exit handler\n", stderr);
        std::_Exit(EXIT_FAILURE);
    }

    // Keep the record in the buffer until end_run flushes it, even on a
    // terminal, which would otherwise be written inside libf2c and lose the
    // reason of a failure.  The bytes, and the single write, are the same.
    (void)std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);

    // The two inputs.
    integer number1 = 27;
    real count = 2.0F;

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
