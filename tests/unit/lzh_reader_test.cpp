// The lzh and arj readers over an archive in memory: of many top-level
// file_id.diz members only the last is decoded. The walk steps over the
// packed bytes of the others, so a byte source that records what is read
// shows that no earlier member's packed bytes are read past the window of
// its header, and that each header costs one small read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "arj_writer.h"
#include "lzh_writer.h"
#include "member_reader.h"

namespace {

// The archive's bytes, and every range read from them.
class recording_source final : public byte_source {
public:
    explicit recording_source(std::string bytes) : bytes_(std::move(bytes)) {}
    bool read_at(std::uint64_t offset, void *buffer, std::size_t count) override
    {
        if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
        std::memcpy(buffer, bytes_.data() + offset, count);
        reads.push_back({offset, offset + count});
        return true;
    }
    std::uint64_t size() const override { return bytes_.size(); }

    std::vector<std::pair<std::uint64_t, std::uint64_t>> reads; // [begin, end)

private:
    std::string bytes_;
};

// 60,000 bytes that no method packs much: a stored member is read whole
// when it is decoded.
std::string noise(unsigned seed)
{
    std::string text;
    for (int i = 0; i < 60000; ++i) {
        seed = seed * 1103515245u + 12345u;
        text.push_back(static_cast<char>(seed >> 16));
    }
    return text;
}

member_buffer member;

TEST(lzh_reader, only_the_last_of_many_candidates_is_decoded)
{
    constexpr int candidates = 8;
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < candidates; ++i) members.push_back({"FILE_ID.DIZ", noise(i + 1u)});
    std::string last = "The last one.\r\n";
    members.push_back({"file_id.diz", last});
    std::string archive = lzh_archive(members, 2);
    recording_source source(archive);
    tool_request request{};
    ASSERT_EQ(read_lzh_member(source, member, request), read_outcome::extracted);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(member.bytes), member.length), last);
    EXPECT_FALSE(request.single);
    // The second half of each earlier candidate's bytes lies past the window
    // its header is read with: a decode would read it, the walk does not.
    for (int i = 0; i < candidates; ++i) {
        std::size_t data = archive.find(members[static_cast<std::size_t>(i)].second);
        ASSERT_NE(data, std::string::npos);
        std::uint64_t begin = data + 30000, end = data + 60000;
        for (const auto &[from, to] : source.reads)
            EXPECT_TRUE(to <= begin || from >= end)
                << "candidate " << i << ": bytes " << from << " to " << to << " read";
    }
}

TEST(lzh_reader, the_last_candidate_decides_even_when_an_earlier_one_is_bad)
{
    std::string bad = "a member whose CRC no longer matches";
    std::string archive = lzh_archive({{"FILE_ID.DIZ", bad}, {"FILE_ID.DIZ", "good\r\n"}}, 1);
    archive[archive.find(bad)] ^= 0x20;
    recording_source source(archive);
    tool_request request{};
    EXPECT_EQ(read_lzh_member(source, member, request), read_outcome::extracted);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(member.bytes), member.length), "good\r\n");
}

// Many members of 5,000 bytes each, FILE_ID.DIZ last: each header is read
// with one read of a first block, none of the members before is read
// further, and only the decoded member's reads go on past their block.
struct header_reads_case {
    const char *what;
    std::string archive;
    read_outcome (*read_member)(byte_source &, member_buffer &, tool_request &);
    std::size_t walks; // how often the headers before the member are walked
};

TEST(member_readers, each_header_costs_one_small_read)
{
    constexpr std::size_t others = 30;
    const std::string last = "The description.\r\n";
    std::vector<std::pair<std::string, std::string>> lzh_members;
    std::vector<arj_member> arj_members;
    for (std::size_t i = 0; i < others; ++i) {
        std::string name = "F" + std::to_string(i) + ".TXT";
        std::string text = noise(static_cast<unsigned>(i) + 1u).substr(0, 5000);
        lzh_members.push_back({name, text});
        arj_members.push_back({name, text});
    }
    lzh_members.push_back({"FILE_ID.DIZ", last});
    arj_members.push_back({"FILE_ID.DIZ", last});
    const header_reads_case cases[] = {
        {"lzh, header level 2", lzh_archive(lzh_members, 2), read_lzh_member, 1},
        {"lzh, header level 0", lzh_archive(lzh_members, 0), read_lzh_member, 1},
        {"arj", arj_archive(arj_members), read_arj_member, 1},
    };
    for (const header_reads_case &c : cases) {
        SCOPED_TRACE(c.what);
        recording_source source(c.archive);
        tool_request request{};
        ASSERT_EQ(c.read_member(source, member, request), read_outcome::extracted);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(member.bytes), member.length), last);
        // One read a member header, the main header's and the end's
        // included (arj), or the end's (lzh), and the decoded member's
        // header read again (lzh).
        EXPECT_LE(source.reads.size(), c.walks * (others + 2));
        for (const auto &[from, to] : source.reads)
            EXPECT_LE(to - from, window_source::first_block) << "bytes " << from << " to " << to;
    }
}

} // namespace
