// mixdiv: divide the integer 27 by the real 2.0 and print the quotient.
//
// The integer is converted to a real before the division, so the quotient is
// 13.5, not the truncated 13.  The program is written against libf2c: libf2c's
// own main records the arguments, installs its signal handlers, connects
// units 0, 5 and 6 to standard error, input and output, registers its exit
// handler and then calls MAIN__ below.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// libf2c never checks its stream: a line lost to a full disk, a closed
// descriptor, a vanished reader or a hung-up terminal would still end in
// status 0.  Its exit handler flushes standard output again, ignores the
// result and lets later calls overwrite errno, so the check must come first,
// while errno still holds the reason.
void check_stdout()
{
    const bool flush_failed = std::fflush(stdout) != 0;
    const int reason = errno;
    if (!flush_failed && std::ferror(stdout) == 0) {
        return;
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
    std::exit(EXIT_FAILURE);
}

} // namespace

int MAIN__() // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
{
    // Keep the record in the buffer until check_stdout flushes it, even on a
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
    check_stdout();

    // Stop with an empty code: no message, exit status 0.
    s_stop(stop_code, 0);
    return 0; // not reached: s_stop exits
}
