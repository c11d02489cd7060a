// Writes the benchmark's LZH archive (no Debian package makes one): the
// files named on the command line, packed -lh5- (or stored, with -0) under
// level 2 headers by the tests' LZH writer, to standard output.
//   make_lzh [-0] FILE...
#include <cstdio>
#include <fstream>
#include <iterator>

#include "lzh_writer.h"

int main(int argc, char **argv)
{
    std::vector<std::pair<std::string, std::string>> members;
    int first = 1;
    lzh_method method = lzh_method::lh5;
    if (argc > 1 && std::string(argv[1]) == "-0") {
        method = lzh_method::stored;
        first = 2;
    }
    for (int i = first; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        members.emplace_back(argv[i], std::string(std::istreambuf_iterator<char>(in), {}));
    }
    std::string archive = lzh_archive(members, 2, method);
    return std::fwrite(archive.data(), 1, archive.size(), stdout) == archive.size() ? 0 : 1;
}
