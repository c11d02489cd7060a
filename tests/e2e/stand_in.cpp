// A stand-in extractor for the end-to-end tests, installed as pkunzip.exe,
// arj.exe or lha.exe. It appends its argument words to args.log and leaves
// the archive's own content as FILE_ID.DIZ, unless the archive begins with
// "NODIZ". STAND_IN_MODE changes what it leaves:
//   link       FILE_ID.DIZ becomes a symbolic link to the archive
//   directory  FILE_ID.DIZ becomes a directory
//   crash      it dies by SIGSEGV, writing nothing
//   delete     it deletes its archive and writes nothing
//   kill:NAME  for the archive NAME, the parent run is sent SIGKILL
//   int:NAME, term:NAME   the same with SIGINT or SIGTERM
//   remove:NAME  for the archive NAME, the archive's whole folder is removed
//   relink:NAME  for the archive NAME, DESCRIPT.ION beside it is replaced by a
//              hard link to other.txt there
//   both       it also leaves file_id.diz (lower case) holding "other", as an
//              extractor does with an archive that holds both spellings
//   orphan:NAME  for the archive NAME, the parent run is sent SIGKILL; the
//              stand-in writes its process id to orphan.pid, waits until
//              orphan.go appears (at most 20 s) and then leaves FILE_ID.DIZ
//              and orphan.log, as an extractor outliving its run would
//   fds        it appends to args.log whether it holds an open working
//              directory (the run's folder lock, inherited)
//   spelled:NAME  it leaves the description as NAME (File_Id.Diz, say)
//              instead of FILE_ID.DIZ, as an extractor that keeps the
//              member's own spelling does
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    // A file size limit set for the run under test is not the stand-in's.
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    {
        std::ofstream log("args.log", std::ios::app | std::ios::binary);
        log << "--\n";
        for (int i = 0; i < argc; ++i) log << argv[i] << "\n";
    }
    if (argc != 4) return 2;
    const char* mode_text = std::getenv("STAND_IN_MODE");
    std::string mode = mode_text != nullptr ? mode_text : "";
    std::string archive = argv[2];
    std::string base = archive.substr(archive.find_last_of('/') + 1);

    const struct {
        const char* prefix;
        int signal;
    } signals[] = {{"kill:", SIGKILL}, {"int:", SIGINT}, {"term:", SIGTERM}};
    for (const auto& s : signals) {
        if (mode != s.prefix + base) continue;
        kill(getppid(), s.signal);
        return 0;
    }
    if (mode == "orphan:" + base) {
        kill(getppid(), SIGKILL);
        std::ofstream("orphan.pid") << getpid() << "\n";
        struct stat go;
        for (int i = 0; i < 2000 && stat("orphan.go", &go) != 0; ++i) usleep(10000);
        std::ofstream("FILE_ID.DIZ") << "orphan\r\n";
        std::ofstream("orphan.log") << "wrote\n";
        return 0;
    }
    if (mode == "fds") {
        struct stat here, open_file;
        bool holds = false;
        if (stat(".", &here) == 0)
            for (int fd = 3; fd < 256; ++fd)
                if (fstat(fd, &open_file) == 0 && S_ISDIR(open_file.st_mode) &&
                    open_file.st_dev == here.st_dev && open_file.st_ino == here.st_ino)
                    holds = true;
        std::ofstream("args.log", std::ios::app)
            << (holds ? "holds the folder\n" : "holds no folder\n");
    }
    if (mode == "crash") {
        signal(SIGSEGV, SIG_DFL);
        raise(SIGSEGV);
    }
    if (mode == "delete") return unlink(archive.c_str()) == 0 ? 1 : 2;
    if (mode == "remove:" + base) {
        std::string folder = archive.find('/') == std::string::npos ? "." : archive.substr(0, archive.rfind('/'));
        std::string command = "rm -rf '" + folder + "'";
        return std::system(command.c_str()) == 0 ? 1 : 2;
    }
    if (mode == "relink:" + base) {
        std::string folder = archive.find('/') == std::string::npos ? "." : archive.substr(0, archive.rfind('/'));
        unlink((folder + "/DESCRIPT.ION").c_str());
        return link((folder + "/other.txt").c_str(), (folder + "/DESCRIPT.ION").c_str()) == 0 ? 1 : 3;
    }
    if (mode == "link") return symlink(archive.c_str(), "FILE_ID.DIZ") == 0 ? 0 : 1;
    if (mode == "directory") return mkdir("FILE_ID.DIZ", 0755) == 0 ? 0 : 1;

    std::ifstream in(archive, std::ios::binary);
    if (!in) return 1;
    std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (content.compare(0, 5, "NODIZ") == 0) return 1;
    std::string left = mode.compare(0, 8, "spelled:") == 0 ? mode.substr(8) : "FILE_ID.DIZ";
    std::ofstream out(left, std::ios::binary | std::ios::trunc);
    out << content;
    if (mode == "both") std::ofstream("file_id.diz", std::ios::binary) << "other\r\n";
    return out ? 0 : 3;
}
