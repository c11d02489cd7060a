// Fuzzes the lzh reader's walk of its headers and its decoding: any bytes
// under the name give an outcome, never a read outside the archive or the
// member's buffer. The same reader over liblhasa serves Linux and Windows.
#include "memory_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static member_buffer member;
    memory_source archive(data, size);
    tool_request request{};
    read_outcome outcome = read_lzh_member(archive, member, request);
    check_member(outcome, member, request);
    return 0;
}
