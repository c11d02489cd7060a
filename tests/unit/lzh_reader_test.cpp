// The lzh reader over an archive in memory: of many top-level file_id.diz
// members only the last is decoded. The walk steps over the packed bytes
// of the others, so a byte source that records what is read shows that no
// earlier member's packed bytes are read past the window of its header.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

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

} // namespace
