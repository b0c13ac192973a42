/* The plainest program on libf2c: libf2c's own main, the same formatted
   write of the same quotient on unit 6, and its stop; no signal held, no
   stream buffer, no exit handler of its own.  Linked exactly as mixdiv is,
   it is the floor for any program written against libf2c. */
#include <f2c.h>

/* f2c.h declares libf2c's types but not its routines. */
integer s_wsfe(cilist *control);
int do_fio(ftnint *count, char *item, ftnlen length);
integer e_wsfe(void);
int s_stop(char *code, ftnlen length);

static char format[] = "(1X,F10.2)";
static cilist control = {0, 6, 0, format, 0};
static ftnint item_count = 1;
static char stop_code[] = "";

int MAIN__(void)
{
    real answer = (real)27 / 2.0F;
    s_wsfe(&control);
    do_fio(&item_count, (char *)&answer, (ftnlen)sizeof answer);
    e_wsfe();
    s_stop(stop_code, 0);
    return 0;
}
