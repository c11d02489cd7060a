// The confinement of the reader process, shown by a test build of it that
// acts on marker archives (a file_id.diz that starts with ATTACK1, CRASH,
// HANG...): each forbidden thing it tries fails or kills only the reader,
// nothing is made, the test process lives, and the next archive gets a new
// reader. Also: a reader that hangs is killed after the bound, signals do
// not stretch it, a worn or killed reader is replaced, and archives posted
// behind a lost one are read by the next reader.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "confined_reader.h"
#include "process_status.h"

namespace {


class confined_attack : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::strcpy(folder_, "/tmp/confined-attack-XXXXXX");
        ASSERT_NE(mkdtemp(folder_), nullptr);
        // Open to everyone, so that only the confinement keeps the reader
        // from writing here, not the folder's permissions.
        ASSERT_EQ(chmod(folder_, 0777), 0);
        stop_reader();
    }
    void TearDown() override
    {
        stop_reader();
        std::string command = std::string("rm -rf '") + folder_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // A zip made by Info-ZIP zip whose file_id.diz says text; its path.
    std::string zip_saying(const std::string &name, const std::string &text)
    {
        std::string work = std::string(folder_) + "/make";
        mkdir(work.c_str(), 0755);
        std::ofstream(work + "/file_id.diz", std::ios::binary) << text << "\r\n";
        std::string archive = std::string(folder_) + "/" + name + ".zip";
        std::string command = "cd '" + work + "' && zip -q -X '" + archive + "' file_id.diz";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        unlink((work + "/file_id.diz").c_str());
        rmdir(work.c_str());
        return archive;
    }

    // Reads the archive at path through the reader; the member as text in
    // text, the call's result returned.
    bool read_through(const std::string &path, std::string &text)
    {
        int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(file, 0) << path;
        struct stat status {};
        fstat(file, &status);
        confined_answer answer{};
        bool read = read_confined(archive_kind::zip, file,
                                  static_cast<std::uint64_t>(status.st_size), member_, answer);
        close(file);
        text.assign(reinterpret_cast<const char *>(member_.bytes), read ? member_.length : 0);
        return read;
    }

    // A plain archive reads, and its reader is alive afterwards.
    void expect_plain_archive_reads()
    {
        std::string text;
        EXPECT_TRUE(read_through(zip_saying("plain", "A plain description."), text));
        EXPECT_EQ(text, "A plain description.\r\n");
        EXPECT_GT(confined_reader_pid(), 0);
    }

    // Zips saying texts, named prefix0, prefix1, ..., opened; their
    // descriptors in order.
    std::vector<int> open_zips_saying(const std::string &prefix,
                                      const std::vector<std::string> &texts)
    {
        std::vector<int> files;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            std::string path = zip_saying(prefix + std::to_string(i), texts[i]);
            files.push_back(open(path.c_str(), O_RDONLY | O_CLOEXEC));
            EXPECT_GE(files.back(), 0) << path;
        }
        return files;
    }

    // Posts the open zip file to the reader.
    static bool post(int file)
    {
        struct stat status {};
        fstat(file, &status);
        return post_confined(archive_kind::zip, file, static_cast<std::uint64_t>(status.st_size));
    }

    // Takes the answer for the archive saying text: lost for the markers
    // that end a reader (CRASH, HANG), else the text itself.
    void expect_answer_for(const std::string &text)
    {
        confined_answer answer{};
        bool lost = text == "CRASH" || text == "HANG";
        EXPECT_EQ(take_confined(member_, answer), !lost) << text;
        if (!lost) {
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(member_.bytes), member_.length),
                      text + "\r\n");
        }
    }

    // Closes the files and ends the reader, with no child left behind.
    static void end_posted(const std::vector<int> &files)
    {
        for (int file : files) close(file);
        stop_reader();
        EXPECT_TRUE(no_child_left());
    }

    char folder_[64];
    member_buffer member_;
};


std::string signal_name(int status)
{
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}


TEST_F(confined_attack, the_reader_is_filtered_and_unprivileged)
{
    expect_plain_archive_reads();
    int pid = confined_reader_pid();
    EXPECT_EQ(status_field(pid, "Seccomp"), confined_reader_filtered ? "2" : "0");
    EXPECT_EQ(status_field(pid, "NoNewPrivs"), "1");
    if (geteuid() == 0) {
        // Real, effective, saved and file system ids: none is root's.
        std::istringstream ids(status_field(pid, "Uid"));
        for (int i = 0; i < 4; ++i) {
            long id = -1;
            ids >> id;
            EXPECT_GT(id, 0) << "Uid: " << status_field(pid, "Uid");
        }
        std::istringstream groups(status_field(pid, "Gid"));
        long group = -1;
        groups >> group;
        EXPECT_GT(group, 0);
        EXPECT_EQ(status_field(pid, "Groups"), "");
    }
    // One reader for the run: the next archives go to the same process.
    expect_plain_archive_reads();
    expect_plain_archive_reads();
    EXPECT_EQ(confined_reader_pid(), pid);
}

// The sanitizer build's filter lets write through (its checks of memory
// write into a pipe): there a stray write fails, and the reader crashes.
#if defined(__SANITIZE_ADDRESS__)
constexpr int stray_write_ending = SIGSEGV;
#else
constexpr int stray_write_ending = SIGSYS;
#endif

TEST_F(confined_attack, each_forbidden_attempt_fails_or_kills_only_the_reader)
{
    if (!confined_reader_filtered) GTEST_SKIP() << "no seccomp filter on this architecture";
    // A descriptor this process has open when the reader starts.
    std::string stray_path = std::string(folder_) + "/stray";
    int stray = open(stray_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(stray, 0);
    std::string made = std::string(folder_) + "/made-by-the-reader";
    struct attempt_row {
        const char *marker;
        std::string argument;
        const char *tried;  // the note the reader sends before trying
        const char *result; // the note with its result, or "" when the filter kills it
        int ending;         // the signal the reader ends with
    } rows[] = {
        {"ATTACK1", "", "ATTACK1 tries to open /etc/passwd", "", SIGSYS},
        {"ATTACK2", made, "ATTACK2 tries to create a file", "", SIGSYS},
        {"ATTACK3", "", "ATTACK3 tries to run /bin/sh", "", SIGSYS},
        {"ATTACK4", "", "ATTACK4 tries to kill its parent", "", SIGSYS},
        // The stray descriptor is closed in the reader (EBADF); a write is
        // then refused by the filter all the same.
        {"ATTACK5", std::to_string(stray), "ATTACK5 tries to read a stray descriptor",
         "ATTACK5 pread failed, errno 9", stray_write_ending},
        // Past the memory limit a mapping fails (ENOMEM), and the reader
        // then crashes as every marker ends.
        {"ATTACK6", "", "ATTACK6 tries to map 512 MiB", "ATTACK6 mmap failed, errno 12", SIGSEGV},
        {"ATTACK7", "", "ATTACK7 tries to map executable memory", "", SIGSYS},
    };
    for (const attempt_row &row : rows) {
        SCOPED_TRACE(row.marker);
        expect_plain_archive_reads();
        int before = confined_reader_pid();
        std::string text;
        std::string marker = row.marker;
        if (!row.argument.empty()) marker += " " + row.argument;
        EXPECT_FALSE(read_through(zip_saying(row.marker, marker), text));
        std::string notes = confined_reader_notes();
        EXPECT_NE(notes.find(row.tried), std::string::npos) << notes;
        if (row.result[0] != '\0') {
            EXPECT_NE(notes.find(row.result), std::string::npos) << notes;
        }
        EXPECT_EQ(signal_name(confined_reader_end_status()),
                  std::string("signal ") + strsignal(row.ending))
            << notes;
        EXPECT_EQ(confined_reader_pid(), 0);
        // Nothing was made, this process lives, and the reader it killed was
        // its own; the next archive gets a new one.
        EXPECT_NE(access(made.c_str(), F_OK), 0);
        EXPECT_EQ(kill(before, 0), -1);
        expect_plain_archive_reads();
        EXPECT_NE(confined_reader_pid(), before);
    }
    struct stat status {};
    ASSERT_EQ(fstat(stray, &status), 0);
    EXPECT_EQ(status.st_size, 0); // nothing came through the stray descriptor
    close(stray);
    stop_reader();
    EXPECT_TRUE(no_child_left());
}

TEST_F(confined_attack, a_crashing_reader_loses_only_its_archive)
{
    expect_plain_archive_reads();
    int before = confined_reader_pid();
    std::string text;
    EXPECT_FALSE(read_through(zip_saying("crash", "CRASH"), text));
    EXPECT_EQ(signal_name(confined_reader_end_status()),
              std::string("signal ") + strsignal(SIGSEGV));
    expect_plain_archive_reads();
    EXPECT_NE(confined_reader_pid(), before);
    stop_reader();
    EXPECT_TRUE(no_child_left());
}

TEST_F(confined_attack, a_hanging_reader_is_killed_after_the_bound)
{
    std::string hang = zip_saying("hang", "HANG");
    expect_plain_archive_reads();
    std::string text;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(read_through(hang, text));
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
    EXPECT_GE(waited, confined_bound_ms * 9 / 10);
    EXPECT_LT(waited, confined_bound_ms + 2000);
    EXPECT_EQ(signal_name(confined_reader_end_status()),
              std::string("signal ") + strsignal(SIGKILL));
    expect_plain_archive_reads();
    stop_reader();
    EXPECT_TRUE(no_child_left());
}

// Signals while the run waits (a timer every 100 ms, its handler without
// SA_RESTART) neither end the wait early nor make it longer than the bound.
void on_alarm(int) {}

TEST_F(confined_attack, signals_during_the_wait_keep_the_bound)
{
    std::string hang = zip_saying("hang", "HANG");
    expect_plain_archive_reads();
    struct sigaction action {
    }, saved{};
    action.sa_handler = on_alarm;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &action, &saved), 0);
    itimerval every = {{0, 100000}, {0, 100000}}, off{};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);
    std::string text;
    auto start = std::chrono::steady_clock::now();
    bool read = read_through(hang, text);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &saved, nullptr);
    EXPECT_FALSE(read);
    EXPECT_GE(waited, confined_bound_ms * 9 / 10);
    EXPECT_LT(waited, confined_bound_ms + 2000);
    expect_plain_archive_reads();
}

// A reader killed between two archives costs neither of them.
TEST_F(confined_attack, a_reader_killed_between_archives_costs_no_archive)
{
    expect_plain_archive_reads();
    int before = confined_reader_pid();
    ASSERT_EQ(kill(before, SIGKILL), 0);
    // Let it die (unreaped: the reader is the module's to reap) before the
    // next archive is handed over.
    for (int i = 0; i < 400 && status_field(before, "State").compare(0, 1, "Z") != 0; ++i)
        usleep(5000);
    EXPECT_EQ(status_field(before, "State").compare(0, 1, "Z"), 0);
    expect_plain_archive_reads();
    EXPECT_NE(confined_reader_pid(), before);
    stop_reader();
    EXPECT_TRUE(no_child_left());
}

// A reader that has used its share of processor time is replaced after its
// answer, which is not lost; this build retires one after 10 ms.
TEST_F(confined_attack, a_worn_reader_is_replaced_after_its_answer)
{
    expect_plain_archive_reads();
    int before = confined_reader_pid();
    std::string text;
    ASSERT_TRUE(read_through(zip_saying("busy", "BUSY"), text));
    EXPECT_EQ(text, "BUSY\r\n");
    EXPECT_EQ(confined_reader_pid(), 0);
    // Its socket is closed, then it is killed: it ends by whichever it
    // sees first, never by a crash or the filter.
    std::string ending = signal_name(confined_reader_end_status());
    EXPECT_TRUE(ending == "exit 0" || ending == std::string("signal ") + strsignal(SIGKILL))
        << ending;
    expect_plain_archive_reads();
    EXPECT_NE(confined_reader_pid(), before);
}

// As root, a reader that would keep uid 0 does not start, and the archive
// is lost without a byte read as root.
TEST_F(confined_attack, a_reader_that_would_stay_root_never_reads)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    confined_reader_test_identity(0, 0);
    std::string text;
    EXPECT_FALSE(read_through(zip_saying("root", "Read as root?"), text));
    EXPECT_EQ(confined_reader_pid(), 0);
    EXPECT_EQ(signal_name(confined_reader_end_status()), "exit 122");
    EXPECT_TRUE(no_child_left());
    confined_reader_test_identity(65534, 65534);
    expect_plain_archive_reads();
}

// Archives posted after the reader died on an earlier one wait for a new
// reader; the answers it gave before it died are still taken, and so are
// those of the archives it was given with the one it died on.
TEST_F(confined_attack, archives_posted_after_the_reader_died_are_not_lost)
{
    // The first goes to the idle reader at once; the crash and the rest of
    // its batch go together when the batch is full.
    std::vector<std::string> texts = {"First.", "CRASH"};
    while (texts.size() < 1 + confined_batch) texts.push_back("Batch " + std::to_string(texts.size()) + ".");
    texts.push_back("Late.");
    texts.push_back("Later.");
    std::vector<int> files = open_zips_saying("late", texts);
    for (std::size_t i = 0; i < 1 + confined_batch; ++i) ASSERT_TRUE(post(files[i]));
    // The reader answers the first and dies on the second, unreaped.
    int pid = confined_reader_pid();
    for (int i = 0; i < 400 && status_field(pid, "State").compare(0, 1, "Z") != 0; ++i)
        usleep(5000);
    ASSERT_EQ(status_field(pid, "State").compare(0, 1, "Z"), 0);
    ASSERT_TRUE(post(files[texts.size() - 2]));
    ASSERT_TRUE(post(files[texts.size() - 1]));
    for (const std::string &text : texts) expect_answer_for(text);
    end_posted(files);
}

// Posted archives behind one that crashes the reader go to a new reader
// and are answered; only the crashing one is lost.
TEST_F(confined_attack, posted_archives_behind_a_crash_are_not_lost)
{
    std::vector<std::string> texts = {"First.", "CRASH", "Third.", "HANG", "Fifth."};
    std::vector<int> files = open_zips_saying("posted", texts);
    for (int file : files) ASSERT_TRUE(post(file));
    for (const std::string &text : texts) expect_answer_for(text);
    end_posted(files);
}

// As a run reads ahead: one archive posted for each taken, so that posts
// come while the reader that died is not yet replaced; each still gets its
// own answer, in order.
TEST_F(confined_attack, archives_posted_while_the_reader_is_dead_keep_their_turn)
{
    std::vector<std::string> texts = {"One.", "Two.", "CRASH", "Four.", "Five.", "Six.", "Seven."};
    std::vector<int> files = open_zips_saying("turn", texts);
    const std::size_t window = 3;
    std::size_t posted = 0;
    for (; posted < window; ++posted) ASSERT_TRUE(post(files[posted]));
    for (const std::string &text : texts) {
        expect_answer_for(text);
        if (posted < texts.size()) {
            EXPECT_TRUE(post(files[posted])) << texts[posted];
            ++posted;
        }
    }
    end_posted(files);
}

} // namespace
