// The floor of the clock's cycle on this machine: the same three line ends,
// each in one write, and the same 1000 ms sleep, with nothing drawn.
#include <ctime>
#include <unistd.h>

int main()
{
    for (;;) {
        for (int row = 0; row < 3; ++row)
            if (write(STDOUT_FILENO, "\r\n", 2) != 2)
                return 101;
        timespec pause{1, 0};
        nanosleep(&pause, nullptr);
    }
}
