// The fuzz targets' platform: the file the packer reads is the fuzz input.
#ifndef VELLUMIX_MEMORY_PLATFORM_H
#define VELLUMIX_MEMORY_PLATFORM_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

void set_memory_file(const std::uint8_t* data, std::size_t size);

#endif
