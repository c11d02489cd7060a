// Stub platform services, so that the core links with nothing but them and
// the DOS build's memory routines: a call into the C library
// from the core leaves an undefined symbol and fails the build.
#include <cstddef>

#include "platform/platform.h"

int main(int argc, char** argv);

namespace platform {
bool find_first(const char*, std::uint16_t, find_record&) { return false; }
bool find_next(find_record&) { return false; }
probe get_file_attributes(const char*, std::uint8_t&) { return probe::failed; }
bool set_file_attributes(const char*, std::uint16_t) { return false; }
bool delete_file(const char*) { return false; }
handle open_for_reading_raw(const char*) { return no_handle; }
handle open_for_update(const char*) { return no_handle; }
handle create_file(const char*) { return no_handle; }
std::int32_t read_file(handle, void*, std::uint16_t) { return -1; }
std::int32_t write_file(handle, const void*, std::uint16_t) { return -1; }
bool seek_to_end(handle, std::uint32_t&) { return false; }
bool truncate_file(handle, std::uint32_t) { return false; }
bool close_file(handle) { return false; }
const char* find_program(const char*) { return nullptr; }
bool execute_program(const char*, const char*, const char*, const char*, const char*) { return false; }
void set_attribute(std::uint8_t) {}
void formatted_write(const char*, const char*) {}
void clear_screen() {}
bool key_waiting() { return true; }
std::uint8_t read_key() { return 0; }
} // namespace platform

extern "C" {
// Never run: the check is the link itself.
void _start()
{
    char* words[] = {nullptr};
    main(0, words);
    for (;;) {
    }
}
}
