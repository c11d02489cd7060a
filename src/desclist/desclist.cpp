// Appending entries to DESCRIPT.ION as DOS text.
#include "desclist.h"

#include "base/bytes.h"
#include "platform_limits.h" // whether writes follow the file position

namespace {

constexpr std::uint8_t line_end = 0x0A;
constexpr std::uint8_t carriage_return = 0x0D;
constexpr std::uint8_t end_of_file_mark = 0x1A;

// Copies text into the entry as DOS text: each LF becomes CR LF. Returns the
// new fill level; bytes that would not fit are dropped.
// Returns the new fill level of entry, whose room is limit bytes; bytes
// that would not fit are dropped.
std::size_t put_text(std::uint8_t* entry, std::size_t used, std::size_t limit, const char* text,
                     std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte == line_end) {
            if (used + 2 > limit) break;
            entry[used++] = carriage_return;
        } else if (used + 1 > limit) {
            break;
        }
        entry[used++] = byte;
    }
    return used;
}

// Looks at the end of the list before its first entry: end is its length,
// cut back past trailing 1Ah bytes; line_end_missing says whether what is
// left ends in a line without a line end. False when the list cannot be read.
bool inspect_tail(platform::handle file, std::uint32_t& end, bool& line_end_missing)
{
    std::uint8_t last = line_end;
    while (end > 0) {
        if (!platform::seek_to(file, end - 1) || platform::read_file(file, &last, 1) != 1)
            return false;
        if (last != end_of_file_mark) break;
        --end;
        last = line_end;
    }
    line_end_missing = last != line_end;
    return true;
}

// Puts back the 1Ah bytes that were cut for an entry that did not get
// written: the list then ends as it did before. The next entry looks at
// the tail again.
void restore_marks(description_list& list, std::uint32_t count)
{
    if (count == 0) return;
    list.tail_checked = false;
    std::uint8_t* marks = list.entry;
    std::uint16_t block = count < entry_limit ? static_cast<std::uint16_t>(count)
                                              : static_cast<std::uint16_t>(entry_limit);
    for (std::uint16_t i = 0; i < block; ++i) marks[i] = end_of_file_mark;
    while (count > 0) {
        std::uint16_t now = count < block ? static_cast<std::uint16_t>(count) : block;
        if (platform::write_file(list.file, marks, now) != now) return;
        count -= now;
    }
}

} // namespace

bool open_description_list(const char* path, description_list& list)
{
    list.created = false;
    std::uint8_t attributes = 0;
    switch (platform::get_file_attributes(path, attributes)) {
    case platform::probe::exists:
        list.file = platform::open_for_update(path);
        break;
    case platform::probe::missing:
        list.file = platform::create_file(path);
        list.created = list.file != platform::no_handle;
        // Another run may have made it in between: then it is opened as it is.
        if (list.file == platform::no_handle &&
            platform::get_file_attributes(path, attributes) == platform::probe::exists)
            list.file = platform::open_for_update(path);
        break;
    case platform::probe::failed:
        list.file = platform::no_handle;
        break;
    }
    list.tail_checked = false;
    return list.file != platform::no_handle;
}

bool append_entry(description_list& list, const char* found_name,
                  const description_text& description)
{
    // Where writes land at the end by themselves, the end is only asked for
    // before the first entry (its tail is looked at) and after a failed write.
    std::uint32_t before = 0;
    bool before_known = !list.tail_checked || platform::writes_follow_position;
    if (before_known && !platform::seek_to_end(list.file, before)) return false;
    std::size_t used = 0;
    std::uint32_t marks_removed = 0; // 1Ah bytes cut from the end for this entry
    if (!list.tail_checked) {
        std::uint32_t end = before;
        bool line_end_missing = false;
        if (!inspect_tail(list.file, end, line_end_missing)) return false;
        if (end != before && !platform::truncate_file(list.file, end)) return false;
        marks_removed = before - end;
        before = end;
        // Where writes follow the file position (DOS), it is put back at the
        // end that the tail's read left; elsewhere the write lands there anyway.
        if (platform::writes_follow_position && !platform::seek_to_end(list.file, before))
            return false;
        if (line_end_missing) used = put_text(list.entry, 0, tail_mend_limit, "\n", 1);
        list.tail_checked = true;
    }
    std::size_t limit = used + entry_limit;
    used = put_text(list.entry, used, limit, found_name, bytes::length(found_name));
    used = put_text(list.entry, used, limit, " ", 1);
    used = put_text(list.entry, used, limit, description.text, bytes::length(description.text));
    used = put_text(list.entry, used, limit, "\n", 1);

    auto count = static_cast<std::uint16_t>(used);
    std::int32_t put = platform::write_file(list.file, list.entry, count);
    if (put == count) return true;
    // The part of the entry that did get written is cut off again.
    std::uint32_t end = 0;
    if (!before_known && platform::seek_to_end(list.file, end)) {
        before = end - static_cast<std::uint32_t>(put > 0 ? put : 0);
        before_known = true;
    }
    if (before_known) platform::truncate_file(list.file, before);
    restore_marks(list, marks_removed);
    return false;
}

bool close_description_list(description_list& list)
{
    bool closed = platform::close_file(list.file);
    list.file = platform::no_handle;
    return closed;
}
