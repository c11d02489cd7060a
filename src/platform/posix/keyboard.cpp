// The keyboard on POSIX is standard input. On a terminal a key wait reads
// single key presses without echo and puts the terminal back however the
// wait ends; from a file or a pipe each wait takes one byte, and at the end
// of input every wait ends at once.
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/platform.h"
#include "syscalls.h"

namespace posix {
namespace {

constexpr int poll_interval_ms = 100;  // how long one key_waiting call sleeps
constexpr int sequence_gap_ms = 30;    // the rest of an escape sequence arrives within this
constexpr std::uint8_t escape = 0x1B;

struct keyboard_state {
    bool raw; // the terminal is in key-wait mode
    struct termios saved;
    struct sigaction saved_interrupt;
    struct sigaction saved_terminate;
};

keyboard_state keyboard;

void restore_terminal()
{
    if (!keyboard.raw) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &keyboard.saved);
    sigaction(SIGINT, &keyboard.saved_interrupt, nullptr);
    sigaction(SIGTERM, &keyboard.saved_terminate, nullptr);
    keyboard.raw = false;
}

// Ctrl-C or SIGTERM during a wait: terminal back as it was, then the death
// the signal asked for.
void end_by_signal(int number)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &keyboard.saved);
    signal(number, SIG_DFL);
    raise(number);
}

void enter_key_wait_mode()
{
    if (keyboard.raw || !isatty(STDIN_FILENO)) return;
    if (tcgetattr(STDIN_FILENO, &keyboard.saved) != 0) return;
    struct sigaction ending = {};
    ending.sa_handler = end_by_signal;
    sigemptyset(&ending.sa_mask);
    sigaction(SIGINT, &ending, &keyboard.saved_interrupt);
    sigaction(SIGTERM, &ending, &keyboard.saved_terminate);
    struct termios keys = keyboard.saved;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO)); // ISIG stays: Ctrl-C still ends the run
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    keyboard.raw = true;
    tcsetattr(STDIN_FILENO, TCSANOW, &keys);
}

bool readable(int timeout_ms)
{
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    int ready;
    do ready = poll(&input, 1, timeout_ms);
    while (ready < 0 && errno == EINTR);
    // End of input, an error or a closed handle answer at once, never hang.
    return ready != 0;
}

} // namespace
} // namespace posix

bool platform::key_waiting()
{
    posix::enter_key_wait_mode();
    return posix::readable(posix::poll_interval_ms);
}

std::uint8_t platform::read_key()
{
    using namespace posix;
    enter_key_wait_mode();
    std::uint8_t key = 0;
    ssize_t got;
    do got = syscalls().read(STDIN_FILENO, &key, 1);
    while (got < 0 && errno == EINTR);
    if (got != 1) key = 0;
    // An escape sequence (an arrow, a function key) is one key press.
    if (keyboard.raw && got == 1 && key == escape) {
        std::uint8_t rest[16];
        while (readable(sequence_gap_ms) && syscalls().read(STDIN_FILENO, rest, sizeof rest) > 0) {
        }
    }
    restore_terminal();
    return key;
}
