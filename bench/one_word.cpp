#include <cstdio>

// The baseline for start-up time: a program that does nothing but print.
int main()
{
    std::puts("ready");
    return 0;
}
