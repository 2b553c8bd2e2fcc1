#include <cstdio>

int main()
{
    // The application object and its main frame do not exist yet; say so instead of pretending to start.
    std::fputs("Tavelor: this build holds the core libraries only; the program cannot start yet.\n", stderr);
    return 1;
}
