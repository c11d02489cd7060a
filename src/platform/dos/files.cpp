// The DOS file services of the platform contract, through INT 21h.
#include "bios.h"
#include "platform/platform.h"

namespace dos {
namespace {

constexpr std::uint16_t device_bit = 0x80; // device query: the handle is a device

// Makes record the disk transfer area for one call and puts the old one back.
struct transfer_area_guard {
    std::uint16_t old_offset;
    std::uint16_t old_segment;
    explicit transfer_area_guard(platform::find_record& record)
    {
        get_transfer_area(old_offset, old_segment);
        set_transfer_area(near_offset(record.bytes), data_segment());
    }
    ~transfer_area_guard() { set_transfer_area(old_offset, old_segment); }
};

} // namespace
} // namespace dos

using namespace dos;

bool platform::find_first(const char* specification, std::uint16_t attributes, find_record& record)
{
    transfer_area_guard area(record);
    registers r = {0x4E00, 0, attributes, near_offset(specification), 0, 0};
    return int21(r);
}

bool platform::find_next(find_record& record)
{
    transfer_area_guard area(record);
    registers r = {0x4F00, 0, 0, 0, 0, 0};
    return int21(r);
}

// DOS's find next gives every detail with the name: nothing is left to read.
bool platform::find_next_name(find_record& record)
{
    return find_next(record);
}

bool platform::find_named(find_record&, const char*)
{
    return true;
}

platform::probe platform::get_file_attributes(const char* path, std::uint8_t& attributes)
{
    registers r = {0x4300, 0, 0, near_offset(path), 0, 0};
    if (int21(r)) {
        attributes = static_cast<std::uint8_t>(r.cx);
        return probe::exists;
    }
    return (r.ax == 2 || r.ax == 3) ? probe::missing : probe::failed; // file or path not found
}

#ifdef VELLUMIX_DOS_CALL_LOG
namespace dos {
void log_attribute_call(const char* path, std::uint16_t attributes);
}
#endif

bool platform::set_file_attributes(const char* path, std::uint16_t attributes)
{
#ifdef VELLUMIX_DOS_CALL_LOG
    // DOSBox answers 4301h with success and changes nothing; the test build
    // records the call so that its path and word can be checked.
    log_attribute_call(path, attributes);
#endif
    registers r = {0x4301, 0, attributes, near_offset(path), 0, 0};
    return int21(r);
}

bool platform::delete_file(const char* path)
{
    registers r = {0x4100, 0, 0, near_offset(path), 0, 0};
    return int21(r);
}

bool platform::remove_every_spelling(const char* name)
{
    // DOS tells no case apart: one name, one file. DOS refuses to delete a
    // read-only file: its attributes are cleared and it is deleted again.
    std::uint8_t attributes = 0;
    if (!delete_file(name) && get_file_attributes(name, attributes) == probe::exists &&
        (attributes & attribute_directory) == 0 && set_file_attributes(name, 0))
        delete_file(name);
    return get_file_attributes(name, attributes) == probe::missing;
}

namespace {

platform::handle open_file(const char* path, std::uint16_t mode)
{
    registers r = {static_cast<std::uint16_t>(0x3D00 | mode), 0, 0, near_offset(path), 0, 0};
    if (!int21(r)) return platform::no_handle;
    platform::handle file = r.ax;
    // A device (CON, NUL, a printer) is no file to read or append to.
    registers query = {0x4400, r.ax, 0, 0, 0, 0};
    if (!int21(query) || (query.dx & device_bit) != 0) {
        platform::close_file(file);
        return platform::no_handle;
    }
    return file;
}

} // namespace

platform::handle platform::open_for_reading_raw(const char* path)
{
    return open_file(path, 0);
}

platform::handle platform::open_own_file(const char* path)
{
    return open_file(path, 0); // DOS knows no owners
}

// DOS says no more than that the file could not be opened.
const char* platform::description_failure_reason()
{
    return nullptr;
}

platform::handle platform::open_for_update(const char* path)
{
    return open_file(path, 2);
}

// DOS says no more than that the list could not be opened or made.
const char* platform::list_failure_reason()
{
    return nullptr;
}

bool platform::list_open_refused()
{
    return false;
}

platform::handle platform::create_file(const char* path)
{
    registers r = {0x3C00, 0, 0, near_offset(path), 0, 0};
    return int21(r) ? static_cast<handle>(r.ax) : no_handle;
}

std::int32_t platform::read_file(handle file, void* buffer, std::uint16_t count)
{
    registers r = {0x3F00, static_cast<std::uint16_t>(file), count, near_offset(buffer), 0, 0};
    return int21(r) ? static_cast<std::int32_t>(r.ax) : -1;
}

std::int32_t platform::write_file(handle file, const void* buffer, std::uint16_t count)
{
    registers r = {0x4000, static_cast<std::uint16_t>(file), count, near_offset(buffer), 0, 0};
    return int21(r) ? static_cast<std::int32_t>(r.ax) : -1;
}

bool platform::seek_to_end(handle file, std::uint32_t& position)
{
    registers r = {0x4202, static_cast<std::uint16_t>(file), 0, 0, 0, 0};
    if (!int21(r)) return false;
    position = (static_cast<std::uint32_t>(r.dx) << 16) | r.ax;
    return true;
}

bool platform::seek_to(handle file, std::uint32_t position)
{
    registers r = {0x4200,
                   static_cast<std::uint16_t>(file),
                   static_cast<std::uint16_t>(position >> 16),
                   static_cast<std::uint16_t>(position & 0xFFFF),
                   0,
                   0};
    return int21(r);
}

bool platform::file_size(handle file, std::uint64_t& size)
{
    std::uint32_t end = 0;
    if (!seek_to_end(file, end)) return false;
    size = end;
    return true;
}

bool platform::truncate_file(handle file, std::uint32_t length)
{
    // DOS cuts a file at the position of a write of zero bytes.
    if (!seek_to(file, length)) return false;
    registers write = {0x4000, static_cast<std::uint16_t>(file), 0, 0, 0, 0};
    return int21(write);
}

bool platform::close_file(handle file)
{
    registers r = {0x3E00, static_cast<std::uint16_t>(file), 0, 0, 0, 0};
    return int21(r);
}

bool platform::set_open_file_attributes(handle file, const char* path, std::uint16_t attributes)
{
    // One program at a time: nothing can have replaced the file meanwhile.
    // DOS writes a written file's directory entry when it is closed, archive
    // bit set; commit file (68h) writes it now, so that the close that
    // follows leaves the attributes set here alone. (DOS before 3.3 has no
    // commit: error 1, invalid function.)
    constexpr std::uint16_t invalid_function = 1;
    registers commit = {0x6800, static_cast<std::uint16_t>(file), 0, 0, 0, 0};
    if (!int21(commit) && commit.ax != invalid_function) return false;
    return set_file_attributes(path, attributes);
}

// A list that a failed write left empty stays, as it always has on DOS.
bool platform::discard_created_file(handle, const char*)
{
    return false;
}

// DOS runs one program at a time: no other run can share a folder or a list.
platform::lock_result platform::lock_working_directory(bool)
{
    return lock_result::taken;
}

platform::lock_result platform::lock_file(handle, bool)
{
    return lock_result::taken;
}
