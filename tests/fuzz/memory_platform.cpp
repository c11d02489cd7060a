// The platform contract over memory, for the fuzz targets: a "file" is the
// fuzzer's input, read in whatever block sizes the caller asks for. Every
// other service refuses.
#include "memory_platform.h"

namespace {
const std::uint8_t* input_data = nullptr;
std::size_t input_size = 0;
std::size_t input_position = 0;
} // namespace

void set_memory_file(const std::uint8_t* data, std::size_t size)
{
    input_data = data;
    input_size = size;
    input_position = 0;
}

namespace platform {
bool find_first(const char*, std::uint16_t, find_record&) { return false; }
bool find_next(find_record&) { return false; }
bool find_next_name(find_record&) { return false; }
bool find_named(find_record&, const char*) { return false; }
probe get_file_attributes(const char*, std::uint8_t&) { return probe::failed; }
bool set_file_attributes(const char*, std::uint16_t) { return false; }
bool delete_file(const char*) { return false; }
bool remove_every_spelling(const char*) { return true; }
handle open_for_reading_raw(const char*) { return 3; }
handle open_own_file(const char*) { return 3; }
const char* description_failure_reason() { return nullptr; }
bool discard_created_file(handle, const char*) { return false; }
handle open_for_update(const char*) { return no_handle; }
handle create_file(const char*) { return no_handle; }
const char* list_failure_reason() { return nullptr; }
bool list_open_refused() { return false; }
std::int32_t read_file(handle, void* buffer, std::uint16_t count)
{
    std::size_t left = input_size - input_position;
    std::size_t take = left < count ? left : count;
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::size_t i = 0; i < take; ++i) out[i] = input_data[input_position + i];
    input_position += take;
    return static_cast<std::int32_t>(take);
}
std::int32_t write_file(handle, const void*, std::uint16_t) { return -1; }
bool seek_to_end(handle, std::uint32_t&) { return false; }
bool seek_to(handle, std::uint32_t position)
{
    input_position = position < input_size ? position : input_size;
    return true;
}
bool file_size(handle, std::uint64_t& size)
{
    size = input_size;
    return true;
}
bool truncate_file(handle, std::uint32_t) { return false; }
bool close_file(handle) { return true; }
bool set_open_file_attributes(handle, const char*, std::uint16_t) { return false; }
lock_result lock_working_directory(bool) { return lock_result::taken; }
lock_result lock_file(handle, bool) { return lock_result::taken; }
const char* find_program(const char*) { return nullptr; }
std::int16_t execute_program(const char*, const char*, const char*, const char*, const char*)
{
    return program_not_started;
}
bool reads_itself(const char*) { return false; }
void read_ahead(std::size_t, const char*) {}
void read_archive(std::size_t, const char*, archive_description& description)
{
    description = {archive_read::failed, nullptr, 0, nullptr};
}
void set_attribute(std::uint8_t) {}
void formatted_write(const char*, const char*) {}
void clear_screen() {}
void begin_key_wait() {}
bool key_waiting() { return true; }
std::uint8_t read_key() { return 0; }
} // namespace platform
