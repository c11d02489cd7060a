// The cost of the reader process: small zips (one made by Info-ZIP zip,
// copied under N names) read in vellumix's own process against the same
// read through the confined reader, one archive at a time and with
// confined_window in flight, the two processes free to move or held on one
// processor. Prints, per archive, the median of the rounds and their lowest
// and highest.
//
//     reader_round_trip [ROUNDS [N...]]     (default: 7 rounds, 500 and 10000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "confined_reader.h"
#include "descriptor_source.h"

namespace {

member_buffer member;

// The zip every file is a copy of: a FILE_ID.DIZ of 288 bytes beside an
// 8 KiB file, as the real-job figures use.
std::string make_zip(const std::string &folder)
{
    std::string work = folder + "/make";
    mkdir(work.c_str(), 0755);
    std::string line = "A small description line for the benchmark.\r\n"; // 46 bytes
    std::string diz;
    while (diz.size() + line.size() <= 288) diz += line;
    diz.resize(288, '.');
    std::ofstream(work + "/FILE_ID.DIZ", std::ios::binary) << diz;
    std::string payload;
    for (int i = 0; i < 8192; ++i) payload.push_back(static_cast<char>('a' + (i * 7919) % 26));
    std::ofstream(work + "/PROGRAM.TXT", std::ios::binary) << payload;
    std::string archive = work + "/one.zip";
    std::string command = "cd '" + work + "' && zip -q -X one.zip FILE_ID.DIZ PROGRAM.TXT";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "reader_round_trip: zip failed (Debian: zip)\n");
        std::exit(1);
    }
    std::ifstream in(archive, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> write_copies(const std::string &folder, const std::string &bytes,
                                      std::size_t count)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back(folder + "/A" + std::to_string(i) + ".ZIP");
        std::ofstream(names.back(), std::ios::binary) << bytes;
    }
    return names;
}

int open_sized(const std::string &name, std::uint64_t &size)
{
    int file = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (file < 0 || fstat(file, &status) != 0) {
        std::fprintf(stderr, "reader_round_trip: cannot open %s\n", name.c_str());
        std::exit(1);
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return file;
}

void expect(bool good, const char *what)
{
    if (good) return;
    std::fprintf(stderr, "reader_round_trip: %s\n", what);
    std::exit(1);
}

void in_process(const std::vector<std::string> &names)
{
    for (const std::string &name : names) {
        std::uint64_t size;
        int file = open_sized(name, size);
        descriptor_source source(file, size);
        tool_request request{};
        expect(read_zip_member(source, member, request) == read_outcome::extracted,
               "in process: not extracted");
        close(file);
    }
}

void confined_one_at_a_time(const std::vector<std::string> &names)
{
    for (const std::string &name : names) {
        std::uint64_t size;
        int file = open_sized(name, size);
        confined_answer answer{};
        expect(read_confined(archive_kind::zip, file, size, member, answer) &&
                   answer.outcome == read_outcome::extracted,
               "confined: not extracted");
        close(file);
    }
}

void confined_in_flight(const std::vector<std::string> &names)
{
    std::vector<int> files(confined_window, -1);
    std::size_t posted = 0, taken = 0;
    while (taken < names.size()) {
        while (posted < names.size() && posted - taken < confined_window) {
            std::uint64_t size;
            int file = open_sized(names[posted], size);
            expect(post_confined(archive_kind::zip, file, size), "post failed");
            files[posted % confined_window] = file;
            ++posted;
        }
        confined_answer answer{};
        expect(take_confined(member, answer) && answer.outcome == read_outcome::extracted,
               "take: not extracted");
        close(files[taken % confined_window]);
        ++taken;
    }
}

// Where the two processes run: wherever the system puts them (the reader
// then asks for the next request a while before it sleeps), or both held
// on one processor (each then sleeps at once and wakes the other there).
enum class placement { free, both_on_one_cpu };

cpu_set_t every_cpu;

// Starts a fresh reader placed as asked, reading the first archive.
void place(placement where, const std::string &first)
{
    stop_reader();
    sched_setaffinity(0, sizeof every_cpu, &every_cpu);
    if (where == placement::both_on_one_cpu) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(static_cast<unsigned>(sched_getcpu()), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    std::uint64_t size;
    int file = open_sized(first, size);
    confined_answer answer{};
    read_confined(archive_kind::zip, file, size, member, answer); // starts it
    close(file);
}

struct method {
    const char *name;
    void (*run)(const std::vector<std::string> &);
    bool confined;
    placement where;
};

double seconds_of(const method &m, const std::vector<std::string> &names)
{
    if (m.confined) place(m.where, names.front());
    auto start = std::chrono::steady_clock::now();
    m.run(names);
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    std::vector<std::size_t> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(static_cast<std::size_t>(std::atol(argv[i])));
    if (sizes.empty()) sizes = {500, 10000};
    sched_getaffinity(0, sizeof every_cpu, &every_cpu);

    char folder[] = "/tmp/reader-round-trip-XXXXXX";
    expect(mkdtemp(folder) != nullptr, "no temporary folder");
    std::string zip = make_zip(folder);

    const method methods[] = {
        {"in process", in_process, false, placement::free},
        {"confined, one at a time", confined_one_at_a_time, true, placement::free},
        {"confined, one at a time, on one cpu", confined_one_at_a_time, true,
         placement::both_on_one_cpu},
        {"confined, a window in flight", confined_in_flight, true, placement::free},
        {"confined, a window in flight, on one cpu", confined_in_flight, true,
         placement::both_on_one_cpu},
    };
    constexpr std::size_t method_count = sizeof methods / sizeof methods[0];

    double load[3] = {};
    getloadavg(load, 3);
    std::printf("reader round trip: %d rounds; %ld processors, load %.2f %.2f %.2f\n", rounds,
                sysconf(_SC_NPROCESSORS_ONLN), load[0], load[1], load[2]);
    for (std::size_t count : sizes) {
        std::string area = std::string(folder) + "/" + std::to_string(count);
        mkdir(area.c_str(), 0755);
        std::vector<std::string> names = write_copies(area, zip, count);
        std::vector<double> times[method_count];
        for (int round = 0; round < rounds; ++round) {
            // Every other round the other way round, so that no method
            // always follows the same one.
            for (std::size_t k = 0; k < method_count; ++k) {
                std::size_t i = round % 2 == 0 ? k : method_count - 1 - k;
                times[i].push_back(seconds_of(methods[i], names) / static_cast<double>(count) *
                                   1e6);
            }
        }
        std::printf("\n%zu zips, microseconds per archive: median (lowest .. highest)\n", count);
        double base = median(times[0]);
        for (std::size_t i = 0; i < method_count; ++i) {
            double m = median(times[i]);
            std::printf("  %-42s %7.2f  (%.2f .. %.2f)  +%.2f over in process\n", methods[i].name,
                        m, *std::min_element(times[i].begin(), times[i].end()),
                        *std::max_element(times[i].begin(), times[i].end()), m - base);
        }
        // A reader's start: the fork, its confinement and the first answer.
        std::vector<double> starts;
        for (int round = 0; round < rounds * 5; ++round) {
            stop_reader();
            sched_setaffinity(0, sizeof every_cpu, &every_cpu);
            std::uint64_t size;
            int file = open_sized(names.front(), size);
            confined_answer answer{};
            auto start = std::chrono::steady_clock::now();
            expect(read_confined(archive_kind::zip, file, size, member, answer), "start failed");
            auto end = std::chrono::steady_clock::now();
            close(file);
            starts.push_back(std::chrono::duration<double>(end - start).count() * 1e6);
        }
        std::printf("  %-42s %7.1f  (%.1f .. %.1f)\n", "a new reader and its first answer",
                    median(starts), *std::min_element(starts.begin(), starts.end()),
                    *std::max_element(starts.begin(), starts.end()));
        for (const std::string &name : names) unlink(name.c_str());
        rmdir(area.c_str());
    }
    stop_reader();
    std::string command = std::string("rm -rf '") + folder + "'";
    return std::system(command.c_str()) == 0 ? 0 : 1;
}
