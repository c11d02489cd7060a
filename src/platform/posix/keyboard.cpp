// The keyboard on POSIX is standard input, as on DOS and Windows. On a
// terminal a key wait reads single key presses without echo and puts the
// terminal back however the wait ends, signals included; otherwise each wait
// takes one byte of standard input, and at the end of input every wait ends
// at once, so that "< /dev/null" never stops for a key.
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "console.h"
#include "platform/platform.h"
#include "syscalls.h"

namespace posix {
namespace {

constexpr int poll_interval_ms = 100; // how long one key_waiting call sleeps
constexpr int sequence_gap_ms = 30;   // the rest of one key press arrives within this
constexpr std::uint8_t escape = 0x1B;

// Signals that end the run: at the key wait they first put the terminal back.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};
constexpr std::size_t ending_count = sizeof ending_signals / sizeof ending_signals[0];

struct keyboard_state {
    bool chosen;                    // input and terminal below are set
    int input;                      // where keys come from
    bool terminal;                  // input is a terminal
    volatile sig_atomic_t raw;      // the terminal is in key-wait mode
    volatile sig_atomic_t stopping; // stop_by_signal has stopped the run
    struct termios saved;
    struct termios keys;
    struct sigaction saved_ending[ending_count];
    struct sigaction saved_stop;
    struct sigaction saved_continue;
    bool has_pending; // a byte read past the last key press, for the next wait
    std::uint8_t pending;
};

keyboard_state keyboard;

void choose_input()
{
    if (keyboard.chosen) return;
    keyboard.chosen = true;
    keyboard.input = STDIN_FILENO;
    keyboard.terminal = isatty(STDIN_FILENO) != 0;
}

void set_terminal(const struct termios& mode)
{
    tcsetattr(keyboard.input, TCSANOW, &mode);
}

void unblock(int number)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void install(int number, void (*handler)(int), struct sigaction* saved)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, saved);
}

// SIGINT, SIGTERM, SIGQUIT or SIGHUP during a wait: the terminal back as it
// was, then the death the signal asked for.
void end_by_signal(int number)
{
    set_terminal(keyboard.saved);
    end_console_after_signal();
    install(number, SIG_DFL, nullptr);
    unblock(number);
    raise(number);
}

// Ctrl-Z during a wait: the terminal back as it was, then stop; once
// continued (or where nobody can continue it, at once) the wait's mode
// again, and the waiting notice shown again below the shell's lines.
void stop_by_signal(int)
{
    int saved_errno = errno;
    set_terminal(keyboard.saved);
    end_console_after_signal();
    install(SIGTSTP, SIG_DFL, nullptr);
    unblock(SIGTSTP);
    keyboard.stopping = 1;
    raise(SIGTSTP);
    keyboard.stopping = 0;
    install(SIGTSTP, stop_by_signal, nullptr);
    if (keyboard.raw) {
        set_terminal(keyboard.keys);
        show_console_line_again();
    }
    errno = saved_errno;
}

// Continued after a stop that was not ours to see (SIGSTOP): the shell may
// have put its own mode on the terminal and its lines under the notice,
// which is shown again. (After our own stop, stop_by_signal shows it.)
void continue_by_signal(int)
{
    int saved_errno = errno;
    if (keyboard.raw) {
        set_terminal(keyboard.keys);
        if (!keyboard.stopping) show_console_line_again();
    }
    errno = saved_errno;
}

void enter_key_wait_mode()
{
    choose_input();
    if (keyboard.raw || !keyboard.terminal) return;
    if (tcgetattr(keyboard.input, &keyboard.saved) != 0) return;
    keyboard.keys = keyboard.saved;
    keyboard.keys.c_lflag &=
        static_cast<tcflag_t>(~(ICANON | ECHO)); // ISIG stays: Ctrl-C still ends the run
    keyboard.keys.c_cc[VMIN] = 1;
    keyboard.keys.c_cc[VTIME] = 0;
    // Echo goes off first, as soon after the notice as can be, so that a key
    // typed at once is not echoed; the signals that would find the terminal
    // changed wait until their handlers are in place.
    sigset_t held, before;
    sigemptyset(&held);
    for (int number : ending_signals) sigaddset(&held, number);
    sigaddset(&held, SIGTSTP);
    sigaddset(&held, SIGCONT);
    sigprocmask(SIG_BLOCK, &held, &before);
    keyboard.raw = 1;
    set_terminal(keyboard.keys);
    for (std::size_t i = 0; i < ending_count; ++i)
        install(ending_signals[i], end_by_signal, &keyboard.saved_ending[i]);
    install(SIGTSTP, stop_by_signal, &keyboard.saved_stop);
    install(SIGCONT, continue_by_signal, &keyboard.saved_continue);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void restore_terminal()
{
    if (!keyboard.raw) return;
    keyboard.raw = 0;
    set_terminal(keyboard.saved);
    for (std::size_t i = 0; i < ending_count; ++i)
        sigaction(ending_signals[i], &keyboard.saved_ending[i], nullptr);
    sigaction(SIGTSTP, &keyboard.saved_stop, nullptr);
    sigaction(SIGCONT, &keyboard.saved_continue, nullptr);
}

bool readable(int timeout_ms)
{
    struct pollfd input = {keyboard.input, POLLIN, 0};
    int ready;
    do ready = poll(&input, 1, timeout_ms);
    while (ready < 0 && errno == EINTR);
    // End of input, an error or a closed handle answer at once, never hang.
    return ready != 0;
}

// One byte of input; false at its end or on an error.
bool read_byte(std::uint8_t& byte)
{
    ssize_t got;
    do got = syscalls().read(keyboard.input, &byte, 1);
    while (got < 0 && errno == EINTR);
    return got == 1;
}

// The next byte of the same key press, when it comes at once.
bool follows(std::uint8_t& byte)
{
    return readable(sequence_gap_ms) && read_byte(byte);
}

// How many continuation bytes a UTF-8 lead byte announces.
int continuation_count(std::uint8_t lead)
{
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return 0;
}

// Takes the rest of the key press that began with first, so that one press
// answers one wait: an escape sequence (ESC [ ... final byte, ESC O x, or
// ESC and one byte) or a UTF-8 character. A byte that turns out to begin the
// next key press is kept for the next wait.
void take_rest_of_key(std::uint8_t first)
{
    std::uint8_t byte = 0;
    if (first == escape) {
        if (!follows(byte)) return;
        if (byte == 'O') {
            follows(byte);
        } else if (byte == '[') {
            // Parameters and intermediates (20h to 3Fh), up to the final byte.
            while (follows(byte) && byte >= 0x20 && byte <= 0x3F) {
            }
        }
        return;
    }
    for (int left = continuation_count(first); left > 0 && follows(byte); --left) {
        if ((byte & 0xC0) != 0x80) {
            keyboard.pending = byte;
            keyboard.has_pending = true;
            return;
        }
    }
}

} // namespace
} // namespace posix

void platform::begin_key_wait()
{
    posix::enter_key_wait_mode();
}

bool platform::key_waiting()
{
    posix::enter_key_wait_mode();
    if (posix::keyboard.has_pending) return true;
    return posix::readable(posix::poll_interval_ms);
}

std::uint8_t platform::read_key()
{
    using namespace posix;
    enter_key_wait_mode();
    std::uint8_t key = 0;
    if (keyboard.has_pending) {
        key = keyboard.pending;
        keyboard.has_pending = false;
    } else if (!read_byte(key)) {
        key = 0;
    }
    if (keyboard.raw) take_rest_of_key(key);
    restore_terminal();
    return key;
}
