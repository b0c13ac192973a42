/* The floor of start-up cost: no C library, one write(2) of the line, exit.
   x86-64 Linux system calls, made directly. */
static const char line[] = "      13.50\n";

/* The entry point the linker looks for, as there is no C library to start. */
void _start(void) /* NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp) */
{
    long result;
    __asm__ volatile("syscall"
                     : "=a"(result)
                     : "a"(1L), "D"(1L), "S"(line), "d"(sizeof line - 1)
                     : "rcx", "r11", "memory");
    __asm__ volatile("syscall" : : "a"(60L), "D"(0L) : "rcx", "r11", "memory");
    __builtin_unreachable();
}
