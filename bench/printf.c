/* The line that mixdiv prints, from a single printf, fortified as mixdiv is. */
#if defined(__OPTIMIZE__) && !defined(_FORTIFY_SOURCE)
#define _FORTIFY_SOURCE 2 /* NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp) */
#endif

#include <stdio.h>

int main(void)
{
    printf("%11.2f\n", 27 / 2.0);
    return 0;
}
