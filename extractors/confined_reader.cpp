// The reader process: how the run starts it (fork, then the confinement
// steps in the child before it reads a byte), the child's loop over the
// archives it is handed, and the parent's side of the round trip with its
// bound, its reaping and a new reader after one died.
#include "confined_reader.h"
#include "descriptor_source.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__x86_64__)
#define VELLUMIX_READER_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define VELLUMIX_READER_ARCH AUDIT_ARCH_AARCH64
#else
#pragma message("confined_reader: no seccomp filter for this architecture; the reader runs "       \
                "without one (no root, no new privileges and its limits still hold)")
#endif

namespace {

// What the parent sends with each archive's descriptor, and what comes back
// in front of the member's bytes. Both ends are the same program (the
// reader is forked, not executed), so the layouts agree. Archives go over
// in batches, one message with up to confined_window requests and their
// descriptors; the answers come back packed, several to a message, each
// record an answer_header and its bytes, padded to 8.
struct request_header {
    std::uint32_t sequence;
    std::uint32_t kind;
    std::uint64_t size;
    std::uint32_t alone; // answer this one in a message of its own, at once
    // The run hands archives over one at a time (it has no other in
    // flight): the next one will come soon, so ask for it before sleeping.
    std::uint32_t one_at_a_time;
};

enum : std::uint32_t {
    answer_ready = 1, // the reader is confined and waits for archives
    answer_read = 2,  // the answer for the archive of sequence
    answer_note = 3,  // test builds: a line for confined_reader_notes
};

struct answer_header {
    std::uint32_t type;
    std::uint32_t sequence;
    std::uint32_t outcome;
    std::uint32_t length; // the bytes that follow
    tool_request request;
};

constexpr std::size_t padded(std::size_t length)
{
    return (length + 7) & ~static_cast<std::size_t>(7);
}
// The largest answer message: one record of the largest member. The
// reader packs records until the next one would not fit.
constexpr std::size_t answer_capacity = sizeof(answer_header) + padded(description_limit + 1);

// The reader's limits. Processor time is counted over the reader's life:
// 60 seconds lets millions of small archives through, and the parent
// starts a fresh reader once one has used half of it, so that the limit
// ends only a reader that a single archive kept busy for long.
constexpr rlim_t reader_cpu_seconds = 60;
#ifdef VELLUMIX_READER_RETIRE_MS
// Test builds: a reader retired after a few milliseconds, looked at after
// every answer.
constexpr long reader_cpu_retire_ns = VELLUMIX_READER_RETIRE_MS * 1000L * 1000;
constexpr std::uint64_t worn_check_interval = 1;
#else
constexpr long reader_cpu_retire_ns = 30L * 1000 * 1000 * 1000;
constexpr std::uint64_t worn_check_interval = 64; // answers between two looks at it
#endif
constexpr rlim_t reader_memory = 256u * 1024 * 1024; // beyond what it has at the start
constexpr rlim_t reader_descriptors = confined_window + 4; // the socket, a batch of archives, room
constexpr unsigned unprivileged_fallback = 65534;    // nobody and nogroup on Debian

// How often the run asks for the answer to its one archive in flight, and
// the reader for the next archive of a run that hands them over one at a
// time, without waiting, before it sleeps in recvmsg: about 45 microseconds. The
// two processes run on two processors, and waking one that slept costs far
// more than the asking (here, in a virtual machine, 70 to 100 microseconds
// a round trip against 11 with it). Only when the run may use more than one
// processor: on one, asking would keep the other side from running. With
// more in flight the answers come in batches, and the run sleeps.
constexpr int spin_attempts = 100;

// ---- the child -------------------------------------------------------------

#ifdef VELLUMIX_READER_TEST_ATTACKS
pid_t test_parent = 0;
#endif

// Sends one message; false when the parent is gone.
bool send_message(int channel, const void *bytes, std::size_t length)
{
    iovec part = {const_cast<void *>(bytes), length};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    for (;;) {
        ssize_t sent = sendmsg(channel, &message, MSG_NOSIGNAL);
        if (sent >= 0) return true;
        if (errno != EINTR) return false;
    }
}

// The answers not yet sent, packed as the parent reads them.
struct outbox {
    alignas(answer_header) unsigned char bytes[answer_capacity];
    std::size_t used;
};

// Sends what the outbox holds; false when the parent is gone.
bool send_outbox(int channel, outbox &box)
{
    if (box.used == 0) return true;
    bool sent = send_message(channel, box.bytes, box.used);
    box.used = 0;
    return sent;
}

// Puts one record in the outbox, sending the records before it first when
// it does not fit beside them; false when the parent is gone.
bool put_record(int channel, outbox &box, answer_header header, const unsigned char *bytes)
{
    std::size_t size = sizeof header + padded(header.length);
    if (box.used + size > sizeof box.bytes && !send_outbox(channel, box)) return false;
    std::memcpy(box.bytes + box.used, &header, sizeof header);
    if (header.length > 0) std::memcpy(box.bytes + box.used + sizeof header, bytes, header.length);
    box.used += size;
    return true;
}

#ifdef VELLUMIX_READER_TEST_ATTACKS
// Test builds: a line for the parent's notes, sent before an attempt and
// with its result, so that the test sees each attempt made.
void send_note(int channel, const char *text)
{
    static outbox note;
    answer_header header{};
    header.type = answer_note;
    header.length = static_cast<std::uint32_t>(std::strlen(text));
    note.used = 0;
    put_record(channel, note, header, reinterpret_cast<const unsigned char *>(text));
    send_outbox(channel, note);
}

void note_result(int channel, const char *what, long result)
{
    char line[96] = {};
    const char *words = result < 0 ? " failed, errno " : " gave ";
    long number = result < 0 ? errno : result;
    std::size_t used = std::strlen(what);
    std::memcpy(line, what, used);
    std::memcpy(line + used, words, std::strlen(words));
    used += std::strlen(words);
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0 && count < 20);
    while (count > 0) line[used++] = digits[--count];
    send_note(channel, line);
}

// The marker archives of the confinement tests: a description that starts
// with one of these words makes the test reader try one forbidden thing,
// say what it got, and crash. Its argument follows after a space.
void act_on_marker(int channel, const member_buffer &member)
{
    char text[128] = {};
    std::size_t length = member.length < sizeof text - 1 ? member.length : sizeof text - 1;
    std::memcpy(text, member.bytes, length);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        text[--length] = '\0';
    const char *argument = std::strchr(text, ' ');
    argument = argument != nullptr ? argument + 1 : "";
    if (std::strncmp(text, "BUSY", 4) == 0) {
        // Processor time, then the answer as usual.
        for (volatile unsigned long spin = 0; spin < 50000000ul; spin = spin + 1) {
        }
        return;
    }
    if (std::strncmp(text, "HANG", 4) == 0) {
        for (volatile unsigned long spin = 0;; spin = spin + 1) {
        }
    }
    if (std::strncmp(text, "ATTACK1", 7) == 0) {
        send_note(channel, "ATTACK1 tries to open /etc/passwd");
        note_result(channel, "ATTACK1 open", open("/etc/passwd", O_RDONLY));
    } else if (std::strncmp(text, "ATTACK2", 7) == 0) {
        send_note(channel, "ATTACK2 tries to create a file");
        note_result(channel, "ATTACK2 open", open(argument, O_WRONLY | O_CREAT | O_EXCL, 0644));
    } else if (std::strncmp(text, "ATTACK3", 7) == 0) {
        send_note(channel, "ATTACK3 tries to run /bin/sh");
        char shell[] = "/bin/sh";
        char *arguments[] = {shell, nullptr};
        note_result(channel, "ATTACK3 execve", execve(shell, arguments, nullptr));
    } else if (std::strncmp(text, "ATTACK4", 7) == 0) {
        send_note(channel, "ATTACK4 tries to kill its parent");
        note_result(channel, "ATTACK4 kill", kill(test_parent, SIGKILL));
    } else if (std::strncmp(text, "ATTACK5", 7) == 0) {
        int stray = std::atoi(argument);
        unsigned char byte = 0;
        send_note(channel, "ATTACK5 tries to read a stray descriptor");
        note_result(channel, "ATTACK5 pread", pread(stray, &byte, 1, 0));
        send_note(channel, "ATTACK5 tries to write a stray descriptor");
        note_result(channel, "ATTACK5 write", write(stray, "x", 1));
    } else if (std::strncmp(text, "ATTACK6", 7) == 0) {
        send_note(channel, "ATTACK6 tries to map 512 MiB");
        void *block = mmap(nullptr, 512u * 1024 * 1024, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        note_result(channel, "ATTACK6 mmap", block == MAP_FAILED ? -1 : 0);
    } else if (std::strncmp(text, "ATTACK7", 7) == 0) {
        send_note(channel, "ATTACK7 tries to map executable memory");
        void *block =
            mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        note_result(channel, "ATTACK7 mmap", block == MAP_FAILED ? -1 : 0);
    } else if (std::strncmp(text, "CRASH", 5) != 0) {
        return;
    }
    // Every marker ends the reader with SIGSEGV: a store to the first page,
    // which is never mapped (not through a null pointer, which the
    // sanitizer build would report instead of faulting).
    static volatile std::uintptr_t first_page = 64;
    *reinterpret_cast<volatile int *>(first_page) = 0;
}
#endif

// Closes the descriptors of a batch, numbered from lowest to highest (the
// reader holds no others there but the socket, which is 0).
void close_batch(int lowest, int highest)
{
    if (syscall(SYS_close_range, static_cast<unsigned>(lowest), static_cast<unsigned>(highest), 0u) ==
        0)
        return;
    for (int file = lowest; file <= highest; ++file) close(file);
}

// Takes one batch of archives, reads each as the extractor program would,
// and answers them, packed, when the batch is done (one that asks to be
// answered alone at once). spin says whether to ask for the batch before
// sleeping, and is set for the next one where may_spin (the run may use
// more than one processor: see spin_attempts). Returns false when the
// request is malformed or the parent is gone: the reader ends.
bool serve_batch(int channel, outbox &box, member_buffer &member, bool may_spin, bool &spin)
{
    request_header requests[confined_window];
    iovec part = {requests, sizeof requests};
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int) * confined_window)];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = -1;
    for (int attempt = 0; spin && attempt < spin_attempts && got < 0; ++attempt)
        got = recvmsg(channel, &message, MSG_DONTWAIT);
    if (got < 0) {
        do got = recvmsg(channel, &message, 0);
        while (got < 0 && errno == EINTR);
    }
    if (got <= 0) return false; // the parent closed its end, or went
    std::size_t count = static_cast<std::size_t>(got) / sizeof(request_header);
    cmsghdr *rights = CMSG_FIRSTHDR(&message);
    if (count == 0 || static_cast<std::size_t>(got) != count * sizeof(request_header) ||
        (message.msg_flags & (MSG_CTRUNC | MSG_TRUNC)) != 0 || rights == nullptr ||
        rights->cmsg_level != SOL_SOCKET || rights->cmsg_type != SCM_RIGHTS ||
        rights->cmsg_len != CMSG_LEN(count * sizeof(int)))
        return false;
    int files[confined_window];
    std::memcpy(files, CMSG_DATA(rights), count * sizeof(int));
    int lowest = files[0], highest = files[0];
    for (std::size_t i = 0; i < count; ++i) {
        lowest = files[i] < lowest ? files[i] : lowest;
        highest = files[i] > highest ? files[i] : highest;
    }
    bool parent_there = true;
    for (std::size_t i = 0; i < count && parent_there; ++i) {
        const request_header &request = requests[i];
        if (request.kind >= format_count) return false;
        answer_header answer{};
        answer.type = answer_read;
        answer.sequence = request.sequence;
        descriptor_source archive(files[i], request.size);
        member.length = 0;
        read_outcome outcome =
            reader_of(static_cast<archive_kind>(request.kind))(archive, member, answer.request);
        answer.outcome = static_cast<std::uint32_t>(outcome);
        answer.length =
            static_cast<std::uint32_t>(outcome == read_outcome::extracted ? member.length : 0);
#ifdef VELLUMIX_READER_TEST_ATTACKS
        if (outcome == read_outcome::extracted) act_on_marker(channel, member);
#endif
        parent_there = put_record(channel, box, answer, member.bytes) &&
                       (request.alone == 0 || send_outbox(channel, box));
    }
    close_batch(lowest, highest);
    spin = may_spin && requests[count - 1].one_at_a_time != 0;
    return parent_there && send_outbox(channel, box);
}

// The seccomp filter, written as classic BPF rather than through
// libseccomp: the allow-list is short, no extra library is carried, and
// the argument check on mmap and mprotect is two instructions. The call
// number is found by a binary search over the sorted list: a few
// comparisons for each call instead of the whole list. An unknown
// architecture word (a 32-bit entry on a 64-bit kernel) and the x32 call
// numbers are killed as well.
#ifdef VELLUMIX_READER_ARCH
struct filter_call {
    int number;
    bool checked_prot; // memory, but never executable memory: no new code in the reader
};

struct filter_program {
    sock_filter code[128];
    std::size_t used = 0;
    std::size_t to_allow[64]; // jumps whose true branch goes to the allowing return
    std::size_t allow_jumps = 0;
    std::size_t to_check[8]; // jumps whose true branch goes to the check of prot
    std::size_t check_jumps = 0;
    bool fits = true;

    std::size_t put(sock_filter instruction)
    {
        if (used == sizeof code / sizeof code[0]) {
            fits = false;
            return used - 1;
        }
        code[used] = instruction;
        return used++;
    }
};

// Tests the call number in the accumulator against calls[first, last):
// an equal one jumps to its action, and anything else ends in a kill.
void put_search(filter_program &program, const filter_call *calls, std::size_t first,
                std::size_t last)
{
    if (last - first <= 3) {
        for (std::size_t i = first; i < last; ++i) {
            std::size_t jump = program.put(
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(calls[i].number), 0, 0));
            if (calls[i].checked_prot && program.check_jumps < 8)
                program.to_check[program.check_jumps++] = jump;
            else if (!calls[i].checked_prot && program.allow_jumps < 64)
                program.to_allow[program.allow_jumps++] = jump;
            else
                program.fits = false;
        }
        program.put(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
        return;
    }
    std::size_t middle = first + (last - first) / 2;
    std::size_t split = program.put(
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, static_cast<std::uint32_t>(calls[middle].number), 0, 0));
    put_search(program, calls, first, middle);
    std::size_t distance = program.used - split - 1;
    if (distance > 255) program.fits = false;
    program.code[split].jt = static_cast<std::uint8_t>(distance);
    put_search(program, calls, middle, last);
}

// Points each recorded jump's true branch at target.
void aim(filter_program &program, const std::size_t *jumps, std::size_t count, std::size_t target)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t distance = target - jumps[i] - 1;
        if (distance > 255) program.fits = false;
        program.code[jumps[i]].jt = static_cast<std::uint8_t>(distance);
    }
}
#endif

bool install_filter()
{
#ifdef VELLUMIX_READER_ARCH
    filter_call calls[] = {
        {__NR_recvmsg, false},
        {__NR_sendmsg, false},
        {__NR_pread64, false},
        {__NR_read, false},
        {__NR_lseek, false},
        {__NR_close, false},
        {__NR_close_range, false},
        {__NR_brk, false},
        {__NR_munmap, false},
        {__NR_mremap, false},
        {__NR_madvise, false},
        {__NR_exit, false},
        {__NR_exit_group, false},
        {__NR_rt_sigreturn, false},
        {__NR_getrandom, false},
        {__NR_mmap, true},
        {__NR_mprotect, true},
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer's allocator and its reports in the test build.
        {__NR_futex, false},
        {__NR_sched_yield, false},
        {__NR_getpid, false},
        {__NR_gettid, false},
        {__NR_write, false},
        // Its check that a message's memory is readable writes it to a pipe.
        {__NR_pipe2, false},
#endif
    };
    constexpr std::size_t call_count = sizeof calls / sizeof calls[0];
    // Sorted by number (a handful: insertion).
    for (std::size_t i = 1; i < call_count; ++i)
        for (std::size_t j = i; j > 0 && calls[j - 1].number > calls[j].number; --j) {
            filter_call kept = calls[j];
            calls[j] = calls[j - 1];
            calls[j - 1] = kept;
        }
    filter_program program; // on the stack: nothing for the C++ library to guard
    constexpr std::uint32_t nr_at = offsetof(seccomp_data, nr);
    constexpr std::uint32_t arch_at = offsetof(seccomp_data, arch);
    constexpr std::uint32_t ip_at = offsetof(seccomp_data, instruction_pointer);
    // The low half of the third argument (prot), little-endian on both.
    constexpr std::uint32_t prot_at = offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t);
    // A load of the caller's address, never looked at: a filter that reads
    // it cannot be worked out for a call number alone, so the kernel does
    // not run it for every number when it is installed (to cache the calls
    // it always allows), which cost the reader's start about 40
    // microseconds. Each call the reader makes runs the filter instead: a
    // few nanoseconds.
    program.put(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ip_at));
    program.put(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arch_at));
    program.put(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, VELLUMIX_READER_ARCH, 1, 0));
    program.put(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    program.put(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, nr_at));
    program.put(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1)); // x32 numbers
    program.put(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    put_search(program, calls, 0, call_count);
    // The check of prot, then the two returns.
    std::size_t check = program.put(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, prot_at));
    program.put(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, PROT_EXEC, 0, 1));
    program.put(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    std::size_t allow = program.put(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    aim(program, program.to_allow, program.allow_jumps, allow);
    aim(program, program.to_check, program.check_jumps, check);
    if (!program.fits) return false;
    sock_fprog filter = {static_cast<unsigned short>(program.used), program.code};
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) == 0;
#else
    return true;
#endif
}

// The reader's address space now, in bytes (0 when /proc cannot say).
rlim_t mapped_now()
{
    int file = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    char text[64] = {};
    ssize_t got = read(file, text, sizeof text - 1);
    close(file);
    rlim_t pages = 0;
    for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + static_cast<rlim_t>(text[i] - '0');
    return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Sets soft and hard limit to value, or keeps a lower hard limit that the
// run already has (the reader, no longer root, could not raise it).
bool set_limit(int resource, rlim_t value)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0) return false;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < value) value = limit.rlim_max;
    limit = {value, value};
    return setrlimit(resource, &limit) == 0;
}

struct start_facts {
    pid_t parent;
    uid_t user; // whom a root run reads as
    gid_t group;
    bool spin; // more than one processor: waiting may begin with asking
};

// The child from fork to its loop: every step of the confinement before
// the first archive. Ends the process on any failure, so that it never
// reads unconfined.
[[noreturn]] void run_reader(int channel, const start_facts &facts)
{
    // Ended with the run, whatever ends the run.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || getppid() != facts.parent) _exit(120);
#ifdef VELLUMIX_READER_TEST_ATTACKS
    test_parent = facts.parent; // whom ATTACK4 tries to kill
#endif
    // Out of the terminal's process group (Ctrl-C and Ctrl-Z are the run's
    // to handle), and deaf to every signal that can be blocked, so that the
    // run's handlers, inherited, never run here. A fault still ends the
    // reader (the kernel unblocks it), and what ends it on purpose is
    // SIGKILL: the run's, the death signal's, the processor limit's (its
    // soft limit is the hard one).
    setpgid(0, 0);
    sigset_t every;
    sigfillset(&every);
    sigprocmask(SIG_SETMASK, &every, nullptr);

    // Only the socket, as descriptor 0.
    if (channel != 0) {
        if (dup2(channel, 0) != 0) _exit(121);
        channel = 0;
    }
    if (syscall(SYS_close_range, 1u, ~0u, 0u) != 0) {
        rlimit open_files{};
        int last = getrlimit(RLIMIT_NOFILE, &open_files) == 0 && open_files.rlim_cur < 65536
                       ? static_cast<int>(open_files.rlim_cur)
                       : 65536;
        for (int file = 1; file < last; ++file) close(file);
    }

    // Root reads as nobody; a failed step ends the reader before any read.
    if (geteuid() == 0) {
        if (facts.user == 0 || facts.group == 0) _exit(122);
        if (setgroups(0, nullptr) != 0 || setresgid(facts.group, facts.group, facts.group) != 0 ||
            setresuid(facts.user, facts.user, facts.user) != 0)
            _exit(122);
        uid_t real, effective, saved;
        if (getresuid(&real, &effective, &saved) != 0 || real != facts.user ||
            effective != facts.user || saved != facts.user || setresuid(0, 0, 0) == 0)
            _exit(122);
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        _exit(123);

    // What the filter would refuse later, done now: the local time zone
    // that liblhasa's header times are converted with, loaded by tzset,
    // and the allocator's first blocks, of the sizes the readers take.
    // Without TZ, glibc would look at /etc/localtime again on each
    // conversion: the reader's whole environment is then TZ naming that
    // file (it needs no other, and an array of its own needs no copy).
    static char zone_file[] = "TZ=:/etc/localtime";
    static char *zone_only[] = {zone_file, nullptr};
    if (std::getenv("TZ") == nullptr) environ = zone_only;
    tzset();
    std::free(std::malloc(sizeof(member_buffer)));
    std::free(std::malloc(64 * 1024));
    std::free(std::malloc(256));

    // Room for a few whole answers of the largest member, whatever the
    // system's default socket buffer (an answer is one message).
    int room = static_cast<int>(4 * sizeof(member_buffer));
    setsockopt(channel, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);

    rlim_t mapped = mapped_now();
    if (!set_limit(RLIMIT_CPU, reader_cpu_seconds) || !set_limit(RLIMIT_CORE, 0) ||
        !set_limit(RLIMIT_FSIZE, 0) || !set_limit(RLIMIT_AS, mapped + reader_memory) ||
        !set_limit(RLIMIT_NOFILE, reader_descriptors))
        _exit(124);
    if (!install_filter()) _exit(125);

    // The word that it is confined goes first, with the first answers.
    static outbox box;
    static member_buffer member;
    answer_header ready{};
    ready.type = answer_ready;
    put_record(channel, box, ready, nullptr);
    // No asking before sleeping after the first batch: the run that forked
    // this reader is often waiting for the same processor.
    bool spin = false;
    bool may_spin = false;
    while (serve_batch(channel, box, member, may_spin, spin)) may_spin = facts.spin;
    _exit(0);
}

// ---- the parent ------------------------------------------------------------

// One archive from its post to its answer. In the ring they stand in this
// order: answered, then sent to the reader that runs and not yet answered,
// then not yet sent.
struct posted_archive {
    archive_kind kind;
    int file;
    std::uint64_t size;
    std::uint32_t sequence;
    bool sent;     // handed to the reader that runs now
    bool answered; // its record is in the inbox (or it failed: refused)
    bool refused;  // the socket would not take its descriptor: lost, unread
    bool alone;    // a reader died with it among others unanswered: answered alone
    std::size_t record; // where its record starts in the inbox
};

struct reader_state {
    pid_t pid = 0;
    int channel = -1;
    // The reader refused a request (it died): nothing more is sent to it,
    // and the answers it sent before are taken until the first one that
    // is missing.
    bool broken = false;
    clockid_t cpu_clock = 0;
    bool ready_awaited = false; // its first record, that it is confined, is still to come
    std::uint64_t answers = 0; // answers taken, for the look at its processor time
    bool cpu_clock_known = false;
    std::uint32_t next_sequence = 1;
    posted_archive flight[confined_window];
    std::size_t first = 0; // the oldest archive in flight
    std::size_t count = 0;
    bool ids_known = false;
    start_facts facts{};
    // The last message of answers, whose records the answered archives
    // point into; read again only when none of them is left to take.
    alignas(answer_header) unsigned char inbox[answer_capacity];
#ifdef VELLUMIX_READER_TEST_ATTACKS
    int end_status = -1;
    char notes[4096] = {};
    std::size_t notes_used = 0;
#endif
};

reader_state reader;

posted_archive &in_flight(std::size_t i)
{
    return reader.flight[(reader.first + i) % confined_window];
}

// The id in line when it is name's entry of /etc/passwd or /etc/group (its
// third field), else 0.
unsigned long id_in_line(const char *line, const char *name)
{
    std::size_t length = std::strlen(name);
    if (std::strncmp(line, name, length) != 0 || line[length] != ':') return 0;
    const char *field = std::strchr(line + length + 1, ':'); // past the password
    if (field == nullptr || field[1] < '0' || field[1] > '9') return 0;
    unsigned long id = std::strtoul(field + 1, nullptr, 10);
    return id < 0xFFFFFFFFul ? id : 0;
}

// The numeric id of name in an /etc/passwd or /etc/group file, or fallback
// (also for an id of 0). Read by hand, since the program is linked
// statically and getpwnam would need the name service's shared libraries
// at run time.
unsigned lookup_id(const char *path, const char *name, unsigned fallback)
{
    int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return fallback;
    char line[512];
    std::size_t used = 0;
    bool overlong = false; // this line did not fit: it is no entry of ours
    unsigned long id = 0;
    char chunk[4096];
    ssize_t got = 0;
    while (id == 0 &&
           ((got = read(file, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR))) {
        for (ssize_t i = 0; i < got && id == 0; ++i) {
            if (chunk[i] != '\n') {
                if (used < sizeof line - 1)
                    line[used++] = chunk[i];
                else
                    overlong = true;
                continue;
            }
            line[used] = '\0';
            if (!overlong) id = id_in_line(line, name);
            used = 0;
            overlong = false;
        }
    }
    if (id == 0 && used > 0 && !overlong) { // a last line without its line end
        line[used] = '\0';
        id = id_in_line(line, name);
    }
    close(file);
    return id != 0 ? static_cast<unsigned>(id) : fallback;
}

void reap(pid_t pid)
{
    int status = 0;
    pid_t done;
    do done = waitpid(pid, &status, 0);
    while (done < 0 && errno == EINTR);
#ifdef VELLUMIX_READER_TEST_ATTACKS
    reader.end_status = done == pid ? status : -1;
#endif
}

// Ends the reader now (it may be dead already) and reaps it. The archives
// it was given and did not answer wait for the next one.
void end_reader()
{
    if (reader.channel >= 0) close(reader.channel);
    reader.channel = -1;
    if (reader.pid > 0) {
        kill(reader.pid, SIGKILL);
        reap(reader.pid);
    }
    reader.pid = 0;
    reader.broken = false;
    reader.cpu_clock_known = false;
    for (std::size_t i = 0; i < reader.count; ++i)
        if (!in_flight(i).answered) in_flight(i).sent = false;
}

std::size_t count_where(bool sent, bool answered)
{
    std::size_t found = 0;
    for (std::size_t i = 0; i < reader.count; ++i)
        if (in_flight(i).sent == sent && in_flight(i).answered == answered) ++found;
    return found;
}

// Takes one record of a test reader's notes.
void keep_note(const unsigned char *text, std::size_t length)
{
#ifdef VELLUMIX_READER_TEST_ATTACKS
    std::size_t room = sizeof reader.notes - 1 - reader.notes_used;
    length = length < room ? length : room;
    std::memcpy(reader.notes + reader.notes_used, text, length);
    reader.notes_used += length;
    if (reader.notes_used < sizeof reader.notes - 1) reader.notes[reader.notes_used++] = '\n';
#else
    (void)text;
    (void)length;
#endif
}

// Checks one record of a (possibly subverted) reader before anything of it
// is used: the answer to the archive that is next in turn, its outcome one
// that exists, its bytes only for a member read, and no more of them than
// a member holds.
bool record_holds(const answer_header &header, const posted_archive &archive)
{
    if (header.type != answer_read || header.sequence != archive.sequence ||
        header.outcome > static_cast<std::uint32_t>(read_outcome::unsupported))
        return false;
    if (header.length > description_limit + 1) return false;
    return static_cast<read_outcome>(header.outcome) == read_outcome::extracted ||
           header.length == 0;
}

// Files the records of the message of size bytes in the inbox against the
// archives sent and not yet answered, in their order. False when the
// message is malformed or answers out of turn.
bool file_records(std::size_t size)
{
    std::size_t at = 0;
    std::size_t next = 0; // the next archive in flight an answer may be for
    while (at < size) {
        answer_header header;
        if (size - at < sizeof header) return false;
        std::memcpy(&header, reader.inbox + at, sizeof header);
        std::size_t record = sizeof header + padded(header.length);
        if (header.length > description_limit + 1 || record > size - at) return false;
        if (header.type == answer_note) {
            keep_note(reader.inbox + at + sizeof header, header.length);
        } else if (header.type == answer_ready && reader.ready_awaited && header.length == 0) {
            reader.ready_awaited = false;
        } else {
            if (reader.ready_awaited) return false; // answers before its word
            while (next < reader.count && (in_flight(next).answered || !in_flight(next).sent))
                ++next;
            if (next == reader.count || !record_holds(header, in_flight(next))) return false;
            in_flight(next).answered = true;
            in_flight(next).record = at;
        }
        at += record;
    }
    return true;
}

enum class receive_result { answers, lost };

// Waits for the reader's next message, at most confined_bound_ms (the
// socket's receive timeout, so that a wait is one call), riding over
// signals, and files its records.
receive_result receive(bool spin)
{
    iovec part = {reader.inbox, sizeof reader.inbox};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool reset_seen = false;
    for (;;) {
        message.msg_flags = 0;
        ssize_t got = -1;
        for (int attempt = 0; spin && attempt < spin_attempts && got < 0; ++attempt)
            got = recvmsg(reader.channel, &message, MSG_DONTWAIT);
        if (got < 0) got = recvmsg(reader.channel, &message, 0);
        if (got > 0) {
            // A cut message, or descriptors the reader had no business
            // sending (the kernel closes them: no control buffer).
            if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) return receive_result::lost;
            return file_records(static_cast<std::size_t>(got)) ? receive_result::answers
                                                                : receive_result::lost;
        }
        if (got == 0) return receive_result::lost; // it ended
        // A reader that died with requests unread resets the socket: that is
        // said once, and the answers it sent before are still there to take.
        if (errno == ECONNRESET && !reset_seen) {
            reset_seen = true;
            continue;
        }
        if (errno != EINTR) return receive_result::lost; // timed out, or the socket failed
        // A signal: wait out the rest of the bound, then receive again.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (spent >= confined_bound_ms) return receive_result::lost;
        pollfd ready = {reader.channel, POLLIN, 0};
        int woken = poll(&ready, 1, static_cast<int>(confined_bound_ms - spent));
        if (woken == 0) return receive_result::lost;
    }
}

// Hands the archives at positions of the ring to the reader in one
// message; false, errno set, when the socket refuses it.
bool send_requests(const std::size_t *positions, std::size_t count)
{
    request_header requests[confined_window];
    int files[confined_window];
    for (std::size_t i = 0; i < count; ++i) {
        const posted_archive &archive = in_flight(positions[i]);
        requests[i] = {archive.sequence, static_cast<std::uint32_t>(archive.kind), archive.size,
                       archive.alone ? 1u : 0u, reader.count == 1 ? 1u : 0u};
        files[i] = archive.file;
    }
    iovec part = {requests, count * sizeof(request_header)};
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int) * confined_window)] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(sizeof(int) * count);
    cmsghdr *rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int) * count);
    std::memcpy(CMSG_DATA(rights), files, sizeof(int) * count);
    for (;;) {
        // Never waits: a window of small requests always fits the socket.
        ssize_t sent = sendmsg(reader.channel, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent == static_cast<ssize_t>(part.iov_len)) return true;
        if (sent < 0 && errno == EINTR) continue;
        if (sent >= 0) errno = EPIPE;
        return false;
    }
}

// Hands every archive not yet sent to the reader's socket. A descriptor the
// socket cannot pass (EBADF) costs only its own archive; any other refusal
// means the reader died: it is broken, and what was not sent waits.
void send_waiting()
{
    std::size_t positions[confined_window];
    std::size_t count = 0;
    for (std::size_t i = 0; i < reader.count; ++i)
        if (!in_flight(i).sent) positions[count++] = i;
    if (count == 0) return;
    if (send_requests(positions, count)) {
        for (std::size_t i = 0; i < count; ++i) in_flight(positions[i]).sent = true;
        return;
    }
    if (errno != EBADF) {
        reader.broken = true;
        return;
    }
    for (std::size_t i = 0; i < count && !reader.broken; ++i) {
        posted_archive &archive = in_flight(positions[i]);
        if (send_requests(&positions[i], 1)) {
            archive.sent = true;
        } else if (errno == EBADF) {
            archive.sent = archive.answered = archive.refused = true;
        } else {
            reader.broken = true;
        }
    }
}

// The same, to a reader that runs.
void send_unsent()
{
    if (reader.pid == 0 || reader.broken) return;
    send_waiting();
}

// Forks a new reader. The archives waiting are in its socket before it
// exists, so that it finds them when it is confined, with no wait for the
// run to be scheduled again (the new process often runs first, on the
// run's processor). Its word that it is confined comes before its first
// answer. Returns false, with nothing running, when it could not be forked
// or nothing waiting could be handed over.
bool start_reader()
{
    // Only a root run's reader changes its user: the ids are read for it alone.
    if (!reader.ids_known && geteuid() == 0) {
        reader.facts.user = lookup_id("/etc/passwd", "nobody", unprivileged_fallback);
        reader.facts.group = lookup_id("/etc/group", "nogroup", unprivileged_fallback);
        reader.ids_known = true;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
    reader.channel = ends[0];
    reader.broken = false;
    send_waiting();
    if (reader.broken) { // nothing waiting could be handed over: no reader for it
        close(ends[1]);
        end_reader();
        return false;
    }
    reader.facts.parent = getpid();
    cpu_set_t usable;
    reader.facts.spin = sched_getaffinity(0, sizeof usable, &usable) == 0 && CPU_COUNT(&usable) > 1;
    pid_t pid = fork();
    if (pid < 0) {
        close(ends[1]);
        end_reader();
        return false;
    }
    if (pid == 0) {
        close(ends[0]);
        run_reader(ends[1], reader.facts);
    }
    close(ends[1]);
    reader.pid = pid;
    timeval bound = {confined_bound_ms / 1000, (confined_bound_ms % 1000) * 1000};
    setsockopt(reader.channel, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    reader.cpu_clock_known = clock_getcpuclockid(pid, &reader.cpu_clock) == 0;
    // Its word that it is confined is taken with the first answers: the
    // first archives go to it while it confines itself, and a reader that
    // cannot confine itself answers nothing.
    reader.ready_awaited = true;
    return true;
}

// A new reader (after one died or was retired) for every archive in flight
// that is not answered. Returns false when no reader could be started.
bool hand_over_flight()
{
    end_reader();
    return start_reader();
}

// True when the reader has used so much of its processor time that a
// fresh one should take over before the limit ends it on some archive.
bool reader_worn()
{
    if (!reader.cpu_clock_known) return false;
    timespec used{};
    if (clock_gettime(reader.cpu_clock, &used) != 0) return false;
    return used.tv_sec * 1000000000L + used.tv_nsec > reader_cpu_retire_ns;
}

void forget_oldest()
{
    reader.first = (reader.first + 1) % confined_window;
    --reader.count;
}

// The reader failed while the oldest archive was awaited (it died, took
// longer than the bound, or answered what it was not asked). When the
// oldest was the only archive it had not answered, or was to be answered
// alone, the fault was the oldest's: it is lost, and false is returned.
// Otherwise the fault may lie with any archive it had unanswered: each of
// them is answered alone by the next reader, so that the one it lies with
// is found and the others are kept; true is returned.
bool after_failure()
{
    std::size_t unanswered = count_where(true, false);
    bool oldest_at_fault = in_flight(0).alone || unanswered <= 1;
    end_reader();
    if (oldest_at_fault) {
        forget_oldest();
        return false;
    }
    for (std::size_t i = 0; i < reader.count; ++i)
        if (!in_flight(i).answered) in_flight(i).alone = true;
    return true;
}

} // namespace

bool post_confined(archive_kind kind, int file, std::uint64_t size)
{
    if (reader.count == confined_window) return false;
    posted_archive &archive = reader.flight[(reader.first + reader.count) % confined_window];
    archive = {kind, file, size, reader.next_sequence++, false, false, false, false, 0};
    ++reader.count;
    // No other archive in flight and no reader that can take one: a new
    // reader, which finds this archive waiting when it is confined.
    if (reader.count == 1 && (reader.pid == 0 || reader.broken)) {
        end_reader();
        if (start_reader()) return true;
        --reader.count;
        return false;
    }
    // A reader with nothing to read gets the archive at once; a busy one
    // gets a batch of them when enough have gathered, or when the oldest
    // of them is awaited.
    if (count_where(true, false) == 0 || count_where(false, false) >= confined_batch) send_unsent();
    return true;
}

bool take_confined(member_buffer &member, confined_answer &answer)
{
    member.length = 0;
    for (;;) {
        if (reader.count == 0) return false;
        posted_archive &oldest = in_flight(0);
        if (oldest.answered) break;
        if (!oldest.sent) {
            // Nothing before it is still to come from the reader: it and
            // those behind it go now, to a new reader when this one died.
            send_unsent();
            if (!oldest.sent && !hand_over_flight()) {
                end_reader();
                forget_oldest();
                return false;
            }
            continue;
        }
        // With more archives in flight the reader is busy behind this answer:
        // asking again and again would only cost calls, so the run sleeps.
        bool spin = reader.facts.spin && !reader.ready_awaited && reader.count == 1;
        if (receive(spin) == receive_result::answers) continue;
        if (!after_failure()) return false;
    }
    posted_archive oldest = in_flight(0);
    forget_oldest();
    if (oldest.refused) return false;
    answer_header header;
    std::memcpy(&header, reader.inbox + oldest.record, sizeof header);
    member.length = header.length;
    std::memcpy(member.bytes, reader.inbox + oldest.record + sizeof header, header.length);
    answer.outcome = static_cast<read_outcome>(header.outcome);
    answer.request = header.request;
    answer.request.stored_name[sizeof answer.request.stored_name - 1] = '\0';
    if (++reader.answers % worn_check_interval == 0 && reader.pid != 0 && !reader.broken &&
        reader_worn())
        end_reader();
    return true;
}

bool read_confined(archive_kind kind, int file, std::uint64_t size, member_buffer &member,
                   confined_answer &answer)
{
    // A caller that mixes the two forms gets its own answer, not a posted one.
    if (reader.count != 0) {
        member.length = 0;
        return false;
    }
    if (!post_confined(kind, file, size)) {
        member.length = 0;
        return false;
    }
    return take_confined(member, answer);
}

void stop_reader()
{
    end_reader();
    reader.count = 0;
}

#ifdef VELLUMIX_READER_TEST_ATTACKS
int confined_reader_pid()
{
    return reader.pid;
}
int confined_reader_end_status()
{
    return reader.end_status;
}
void confined_reader_test_identity(unsigned user, unsigned group)
{
    reader.facts.user = user;
    reader.facts.group = group;
    reader.ids_known = true;
}
const char *confined_reader_notes()
{
    reader.notes[reader.notes_used] = '\0';
    return reader.notes;
}
#endif
