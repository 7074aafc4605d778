#include "Launcher.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    const int code = Launcher::Run(argc, argv);
    // The library stays loaded until the end; its static objects are not torn down, since a
    // Run that failed part-way may have left them in a state their destructors cannot handle.
    std::fflush(nullptr);
    _exit(code);
}
