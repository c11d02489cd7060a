// A stand-in extractor for the Windows end-to-end runs, a Windows program
// (wine starts a Linux program without waiting for it), installed as
// pkunzip.exe, arj.exe or lha.exe. It appends "--", its own full name and
// its argument words to args.log in the working directory, and leaves the
// archive's own content as FILE_ID.DIZ unless the archive's name begins
// with NODIZ. It ends with the status in STAND_IN_STATUS (0 without it).
// With STAND_IN_RENAME set it first tries to rename its archive away and
// back, and logs "renamed" or "held"; with STAND_IN_WAIT set it writes its
// process id to stand_in.pid and waits a minute before it goes on.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>

namespace {

void log_words(int argc, char** argv)
{
    std::FILE* log = std::fopen("args.log", "ab");
    if (log == nullptr) return;
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    std::fprintf(log, "--\n%s\n", length > 0 && length < sizeof self ? self : "?");
    for (int i = 0; i < argc; ++i) std::fprintf(log, "%s\n", argv[i]);
    std::fclose(log);
}

bool copy_file(const char* from, const char* to)
{
    std::FILE* in = std::fopen(from, "rb");
    if (in == nullptr) return false;
    std::FILE* out = std::fopen(to, "wb");
    if (out == nullptr) {
        std::fclose(in);
        return false;
    }
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) std::fwrite(buffer, 1, got, out);
    std::fclose(in);
    return std::fclose(out) == 0;
}

void log_line(const char* line)
{
    std::FILE* log = std::fopen("args.log", "ab");
    if (log == nullptr) return;
    std::fprintf(log, "%s\n", line);
    std::fclose(log);
}

void try_rename(const char* archive)
{
    char moved[MAX_PATH + 8];
    std::snprintf(moved, sizeof moved, "%s.moved", archive);
    if (!MoveFileA(archive, moved)) {
        log_line("held");
        return;
    }
    MoveFileA(moved, archive);
    log_line("renamed");
}

void wait_a_minute()
{
    std::FILE* pid = std::fopen("stand_in.pid.new", "wb");
    if (pid == nullptr) return;
    std::fprintf(pid, "%lu\n", static_cast<unsigned long>(GetCurrentProcessId()));
    std::fclose(pid);
    MoveFileA("stand_in.pid.new", "stand_in.pid"); // whole when it is there
    Sleep(60000);
}

} // namespace

int main(int argc, char** argv)
{
    log_words(argc, argv);
    const char* status = std::getenv("STAND_IN_STATUS");
    int exit_status = status != nullptr ? std::atoi(status) : 0;
    if (argc != 4) return 2;
    const char* archive = argv[2];
    if (std::getenv("STAND_IN_RENAME") != nullptr) try_rename(archive);
    if (std::getenv("STAND_IN_WAIT") != nullptr) wait_a_minute();
    const char* base = archive;
    for (const char* p = archive; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;
    if (std::strncmp(base, "NODIZ", 5) != 0 && !copy_file(archive, "FILE_ID.DIZ")) return 3;
    return exit_status;
}
