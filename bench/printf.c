/* The line that mixdiv prints, from a single printf. */
#include <stdio.h>

int main(void)
{
    printf("%11.2f\n", 27 / 2.0);
    return 0;
}
