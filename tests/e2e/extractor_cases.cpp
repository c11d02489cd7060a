// The extractor programs' archive tables (see extractor_cases.h).
#include "extractor_cases.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "archive_bytes.h"
#include "arj_writer.h"
#include "lzh_writer.h"
#include "zip_writer.h"

namespace extractor_cases {

void shell(const std::string &command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Makes an archive with a real archiver from files in a scratch folder;
// returns its bytes.
std::string made_by(const workspace &w, const std::string &command,
                    const std::vector<std::pair<std::string, std::string>> &files)
{
    shell("rm -rf '" + w.path("scratch") + "' && mkdir '" + w.path("scratch") + "'");
    for (const auto &[name, content] : files) {
        shell("mkdir -p \"$(dirname '" + w.path("scratch/" + name) + "')\"");
        w.write("scratch/" + name, content);
    }
    shell("cd '" + w.path("scratch") + "' && (" + command + ") >/dev/null 2>&1");
    return w.read("scratch/out");
}

namespace {

std::string le32(std::uint32_t value)
{
    std::string out;
    put_le(out, value, 4);
    return out;
}

const std::string central = "PK\x01\x02";

std::string zeros(std::size_t count)
{
    return std::string(count, '\0');
}

} // namespace

const std::vector<hostile_case> &hostile_cases()
{
    static const std::vector<hostile_case> cases = {
        // zip
        {"zip: a bomb (20 MB of zeros)", "pkunzip.exe",
         [](const workspace &w) {
             return made_by(w, "zip -q out FILE_ID.DIZ && mv out.zip out",
                            {{"FILE_ID.DIZ", zeros(20000000)}});
         },
         3, none, "larger than 64 KiB"},
        {"zip: a bomb whose directory says 100 bytes", "pkunzip.exe",
         [](const workspace &w) {
             return patched(made_by(w, "zip -q out FILE_ID.DIZ && mv out.zip out",
                                    {{"FILE_ID.DIZ", zeros(20000000)}}),
                            central, 24, le32(100));
         },
         3, none, "damaged archive"},
        {"zip: a bzip2 bomb whose directory says 100 bytes (through unzip)", "pkunzip.exe",
         [](const workspace &w) {
             return patched(made_by(w, "zip -q -Z bzip2 out FILE_ID.DIZ && mv out.zip out",
                                    {{"FILE_ID.DIZ", zeros(20000000)}}),
                            central, 24, le32(100));
         },
         3, none, "larger than 64 KiB"},
        {"zip: two members of the name, the last is left", "pkunzip.exe",
         [](const workspace &) {
             return zip_archive({{"FILE_ID.DIZ", "first\r\n"}, {"file_id.diz", diz}});
         },
         0, diz, ""},
        {"zip: only in a subfolder", "pkunzip.exe",
         [](const workspace &) {
             return zip_archive({{"sub/file_id.diz", diz}});
         },
         1, none, ""},
        {"zip: a symbolic link", "pkunzip.exe",
         [](const workspace &w) {
             return made_by(w,
                            "ln -s /etc/passwd file_id.diz && zip -q --symlinks out file_id.diz && "
                            "mv out.zip out",
                            {});
         },
         1, none, ""},
        {"zip: a folder of the name", "pkunzip.exe",
         [](const workspace &) {
             return patched(zip_archive({{"FILE_ID.DIZ", ""}}), central, 38, "\x10");
         },
         1, none, ""},
        {"zip: a CRC mismatch", "pkunzip.exe",
         [](const workspace &) {
             return flipped(zip_archive({{"FILE_ID.DIZ", diz}}), diz);
         },
         3, none, "CRC mismatch"},
        {"zip: truncated", "pkunzip.exe",
         [](const workspace &) {
             return zip_archive({{"FILE_ID.DIZ", diz}}).substr(0, 60);
         },
         3, none, "damaged"},
        {"zip: a tar under the name", "pkunzip.exe",
         [](const workspace &w) {
             return made_by(w, "tar cf out FILE_ID.DIZ", {{"FILE_ID.DIZ", diz}});
         },
         3, none, "damaged"},
        {"zip: an encrypted member", "pkunzip.exe",
         [](const workspace &w) {
             return made_by(w, "zip -q -P secret out FILE_ID.DIZ && mv out.zip out",
                            {{"FILE_ID.DIZ", diz}});
         },
         3, none, "encrypted member"},
        {"zip: junk behind the archive", "pkunzip.exe",
         [](const workspace &) {
             return zip_archive({{"FILE_ID.DIZ", diz}}) + "JUNK";
         },
         0, diz, ""},
        // arj
        {"arj: a bomb (2 MB of zeros)", "arj.exe",
         [](const workspace &w) {
             return made_by(w, "arj a -m1 out.arj FILE_ID.DIZ && mv out.arj out",
                            {{"FILE_ID.DIZ", zeros(2000000)}});
         },
         3, none, "larger than 64 KiB"},
        {"arj: a header that says fewer bytes than are stored", "arj.exe",
         [](const workspace &) {
             arj_member m{"FILE_ID.DIZ", diz};
             m.original = 4;
             return arj_archive({m});
         },
         3, none, "damaged archive"},
        {"arj: two members of the name, the last is left", "arj.exe",
         [](const workspace &) {
             return arj_archive({{"FILE_ID.DIZ", "first\r\n"}, {"file_id.diz", diz}});
         },
         0, diz, ""},
        {"arj: only in a subfolder", "arj.exe",
         [](const workspace &) {
             return arj_archive({{"sub/file_id.diz", diz}, {"sub\\FILE_ID.DIZ", diz}});
         },
         1, none, ""},
        {"arj: a folder of the name", "arj.exe",
         [](const workspace &) {
             arj_member m{"FILE_ID.DIZ", ""};
             m.file_type = 3;
             return arj_archive({m});
         },
         1, none, ""},
        {"arj: a CRC mismatch", "arj.exe",
         [](const workspace &) {
             return flipped(arj_archive({{"FILE_ID.DIZ", diz}}), diz);
         },
         3, none, "CRC mismatch"},
        {"arj: a header CRC mismatch", "arj.exe",
         [](const workspace &) {
             return flipped(arj_archive({{"FILE_ID.DIZ", diz}}), "FILE_ID.DIZ");
         },
         3, none, "damaged archive"},
        {"arj: truncated", "arj.exe",
         [](const workspace &) {
             return arj_archive({{"README.TXT", "x"}, {"FILE_ID.DIZ", diz}}).substr(0, 120);
         },
         3, none, "damaged archive"},
        {"arj: a zip under the name", "arj.exe",
         [](const workspace &) {
             return zip_archive({{"FILE_ID.DIZ", diz}});
         },
         3, none, "not an archive of this kind"},
        {"arj: a 7z archive under the name", "arj.exe",
         [](const workspace &w) {
             return made_by(w, "7z a out.7z FILE_ID.DIZ && mv out.7z out", {{"FILE_ID.DIZ", diz}});
         },
         3, none, "not an archive of this kind"},
        {"arj: an encrypted member", "arj.exe",
         [](const workspace &) {
             arj_member m{"FILE_ID.DIZ", diz};
             m.flags = 0x01;
             return arj_archive({m});
         },
         3, none, "encrypted member"},
        {"arj: encrypted by arj", "arj.exe",
         [](const workspace &w) {
             return made_by(w, "arj a -gsecret out.arj FILE_ID.DIZ && mv out.arj out",
                            {{"FILE_ID.DIZ", diz}});
         },
         3, none, "encrypted member"},
        // lzh
        {"lzh: a header that says 1 GB", "lha.exe",
         [](const workspace &) {
             return patched(lzh_archive({{"FILE_ID.DIZ", diz}}, 2), "-lh0-", 9, le32(1000000000));
         },
         3, none, "larger than 64 KiB"},
        {"lzh: a method no reader knows (7-Zip is asked, and fails)", "lha.exe",
         [](const workspace &) {
             return patched(lzh_archive({{"FILE_ID.DIZ", diz}}, 2), "-lh0-", 0, "-lh9-");
         },
         3, none, "the tool failed"},
        {"lzh: a header that says fewer bytes than are packed", "lha.exe",
         [](const workspace &) {
             return patched(lzh_archive({{"FILE_ID.DIZ", diz}}, 2, lzh_method::lh5), "-lh5-", 9,
                            le32(4));
         },
         3, none, "CRC mismatch"},
        {"lzh: two members of the name, the last is left", "lha.exe",
         [](const workspace &) {
             return lzh_archive({{"FILE_ID.DIZ", "first\r\n"}, {"file_id.diz", diz}});
         },
         0, diz, ""},
        {"lzh: only in a subfolder (level 0)", "lha.exe",
         [](const workspace &) {
             return lzh_archive({{"sub\\file_id.diz", diz}, {"..\\FILE_ID.DIZ", diz}});
         },
         1, none, ""},
        {"lzh: only in a subfolder (level 2)", "lha.exe",
         [](const workspace &) {
             return lzh_archive({{"sub\\file_id.diz", diz}}, 2);
         },
         1, none, ""},
        {"lzh: a folder of the name", "lha.exe",
         [](const workspace &) {
             return lzh_archive({{"FILE_ID.DIZ", ""}}, 2, lzh_method::folder);
         },
         1, none, ""},
        {"lzh: a CRC mismatch", "lha.exe",
         [](const workspace &) {
             return flipped(lzh_archive({{"FILE_ID.DIZ", diz}}, 2), diz);
         },
         3, none, "CRC mismatch"},
        {"lzh: a level 2 header with its header CRC", "lha.exe",
         [](const workspace &) {
             return lzh_archive({{"FILE_ID.DIZ", diz}}, 2, lzh_method::stored, true);
         },
         0, diz, ""},
        {"lzh: a level 3 header with its header CRC", "lha.exe",
         [](const workspace &) {
             return lzh_archive({{"README", "x"}, {"FILE_ID.DIZ", diz}}, 3, lzh_method::stored,
                                true);
         },
         0, diz, ""},
        {"lzh: only in a subfolder (level 3)", "lha.exe",
         [](const workspace &) {
             return lzh_archive({{"sub\\file_id.diz", diz}}, 3);
         },
         1, none, ""},
        {"lzh: a level 2 header CRC mismatch", "lha.exe",
         [](const workspace &) {
             return flipped(lzh_archive({{"FILE_ID.DIZ", diz}}, 2, lzh_method::stored, true),
                            "FILE_ID.DIZ");
         },
         3, none, "damaged archive"},
        {"lzh: truncated in the member", "lha.exe",
         [](const workspace &) {
             return lzh_archive({{"FILE_ID.DIZ", diz}}, 2).substr(0, 40);
         },
         3, none, "damaged archive"},
        {"lzh: a tar under the name", "lha.exe",
         [](const workspace &w) {
             return made_by(w, "tar cf out FILE_ID.DIZ", {{"FILE_ID.DIZ", diz}});
         },
         3, none, "not an archive of this kind"},
    };
    return cases;
}

// A description long enough that every method really packs it.
std::string long_description()
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "Line " + std::to_string(i * 7919 % 1000) + "  of a\tdescription \xB0\xB1\xB2\r\n";
    return text;
}

const std::vector<real_case> &real_cases()
{
    static std::vector<real_case> cases;
    if (!cases.empty()) return cases;
    for (const char *level : {"-0", "-1", "-6", "-9"})
        cases.push_back(
            {level, "pkunzip.exe",
             std::string("zip -q ") + level + " out FILE_ID.DIZ README && mv out.zip out",
             "unzip -p out FILE_ID.DIZ"});
    cases.push_back({"-fz (zip64 sizes)", "pkunzip.exe",
                     "zip -q -fz out FILE_ID.DIZ && mv out.zip out", "unzip -p out FILE_ID.DIZ"});
    cases.push_back({"a stub before the archive", "pkunzip.exe",
                     "zip -q one FILE_ID.DIZ README && (printf 'MZ stub'; cat one.zip) > out",
                     "{ unzip -p out FILE_ID.DIZ; [ $? -le 1 ]; }"}); // 1: a warning of the stub
    cases.push_back({"-Z bzip2 (through unzip)", "pkunzip.exe",
                     "zip -q -Z bzip2 out FILE_ID.DIZ && mv out.zip out",
                     "unzip -p out FILE_ID.DIZ"});
    for (const char *method : {"-m0", "-m1", "-m2", "-m3", "-m4"})
        cases.push_back(
            {method, "arj.exe",
             std::string("arj a ") + method + " out.arj README FILE_ID.DIZ && mv out.arj out",
             "mkdir x && cp out r.arj && arj e r.arj \"$PWD/x/\" FILE_ID.DIZ && cat "
             "x/FILE_ID.DIZ"});
    return cases;
}

} // namespace extractor_cases
