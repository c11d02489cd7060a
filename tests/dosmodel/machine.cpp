// The strict DOS model: memory and memory control blocks, the program's
// start as DOS makes it, the processor checks and the interrupt dispatch.
#include "machine_parts.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace dosmodel {
namespace parts {

void machine::write_blocks()
{
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        std::uint32_t mcb = linear(static_cast<std::uint16_t>(blocks_[i].segment - 1), 0);
        poke(mcb, i + 1 == blocks_.size() ? 'Z' : 'M');
        poke16(mcb + 1, blocks_[i].owner);
        poke16(mcb + 3, blocks_[i].paragraphs);
    }
}

memory_block* machine::program_block()
{
    for (memory_block& block : blocks_)
        if (block.segment == psp_) return &block;
    return nullptr;
}

std::uint16_t machine::largest_free()
{
    std::uint16_t largest = 0;
    for (const memory_block& block : blocks_)
        if (block.owner == 0) largest = std::max(largest, block.paragraphs);
    return largest;
}

void machine::resize_block()
{
    std::uint16_t segment = get16(UC_X86_REG_ES);
    std::uint16_t wanted = get16(UC_X86_REG_BX);
    auto it = std::find_if(blocks_.begin(), blocks_.end(),
                           [&](const memory_block& b) { return b.segment == segment; });
    if (options_.fail_resize) return fail(7);                  // memory control blocks destroyed
    if (it == blocks_.end() || it->owner == 0) return fail(9); // invalid memory block address
    std::size_t index = static_cast<std::size_t>(it - blocks_.begin());
    // What the block can reach: itself and a free block behind it.
    std::uint32_t reach = it->paragraphs;
    if (index + 1 < blocks_.size() && blocks_[index + 1].owner == 0)
        reach += 1u + blocks_[index + 1].paragraphs;
    if (wanted > reach) {
        set(UC_X86_REG_BX, static_cast<std::uint16_t>(reach));
        return fail(not_enough_memory);
    }
    if (index + 1 < blocks_.size() && blocks_[index + 1].owner == 0)
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(index) + 1);
    blocks_[index].paragraphs = wanted;
    if (wanted + 1u <= reach) {
        memory_block rest = {static_cast<std::uint16_t>(segment + wanted + 1),
                             static_cast<std::uint16_t>(reach - wanted - 1), 0};
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(index) + 1, rest);
    }
    write_blocks();
    succeed();
}

void machine::check_write(std::uint32_t address, int size)
{
    if (stopped_) return;
    const memory_block* block = program_block();
    std::uint32_t begin = linear(psp_, 0);
    std::uint32_t end = linear(static_cast<std::uint16_t>(psp_ + block->paragraphs), 0);
    std::uint32_t last = address + static_cast<std::uint32_t>(size);
    bool in_block = address >= begin && last <= end;
    bool on_screen = address >= video && last <= video + 0x8000;
    if (!in_block && !on_screen) {
        char text[96];
        std::snprintf(text, sizeof text, "write of %d bytes at %05X, outside the block %05X-%05X",
                      size, address, begin, end);
        stop(ending::stray_write, text);
    }
}

void machine::check_instruction(std::uint64_t address)
{
    if (stopped_) return;
    std::uint32_t at = static_cast<std::uint32_t>(address);
    if (pushf_pending_) {
        // What the older processors push: an 8086 sets FLAGS bits 12-15, an
        // 80286 in real mode clears them, and so does a virtual 8086 monitor
        // that lets no POPF change IOPL or NT.
        std::uint32_t top = linear(get16(UC_X86_REG_SS), get16(UC_X86_REG_SP));
        std::uint16_t flags = peek16(top);
        flags = options_.cpu == processor::i8086 ? static_cast<std::uint16_t>(flags | 0xF000)
                                                 : static_cast<std::uint16_t>(flags & 0x0FFF);
        poke16(top, flags);
        pushf_pending_ = false;
    }
    if (smsw_pending_) { // in virtual 8086 mode protection is on
        set(UC_X86_REG_AX, get16(UC_X86_REG_AX) | 1u);
        smsw_pending_ = false;
    }
    std::uint8_t opcode = peek(at);
    std::uint32_t i = at;
    while (opcode == 0x26 || opcode == 0x2E || opcode == 0x36 || opcode == 0x3E || opcode == 0xF0 ||
           opcode == 0xF2 || opcode == 0xF3)
        opcode = peek(++i);
    if (opcode == 0x9C) pushf_pending_ = true;
    if (options_.cpu == processor::i80386_virtual_8086) {
        // SMSW AX: 0F 01 E0.
        smsw_pending_ = opcode == 0x0F && peek(i + 1) == 0x01 && peek(i + 2) == 0xE0;
        return;
    }
    // 0F 01 holds the 80286's own SMSW and LMSW; 0F is POP CS on an 8086.
    bool needs_386 = opcode == 0x66 || opcode == 0x67 || opcode == 0x64 || opcode == 0x65 ||
                     (opcode == 0x0F &&
                      !(options_.cpu == processor::i80286 && peek(i + 1) == 0x01));
    bool needs_186 = (opcode >= 0x60 && opcode <= 0x62) || (opcode >= 0x68 && opcode <= 0x6F) ||
                     opcode == 0xC0 || opcode == 0xC1 || opcode == 0xC8 || opcode == 0xC9;
    if (needs_386 || (options_.cpu == processor::i8086 && needs_186)) {
        char text[64];
        std::snprintf(text, sizeof text, "opcode %02X at %05X", opcode, at);
        return stop(ending::invalid_opcode, text);
    }
}

void machine::destroy_high_halves()
{
    if (!options_.destroy_high_halves) return;
    for (int id : {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI,
                   UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP})
        set(id, (get(id) & 0xFFFF) | junk);
}

void machine::interrupt(std::uint32_t number)
{
    if (stopped_) return;
    if (number == 0x21) {
        dos_service();
    } else if (number == 0x10) {
        video_service();
    } else {
        char text[48];
        std::snprintf(text, sizeof text, "INT %02Xh", number);
        return stop(ending::unsupported, text);
    }
    if (!stopped_) destroy_high_halves();
}

machine_result machine::run(const std::string& image, const std::string& tail)
{
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &cpu_) != UC_ERR_OK)
        throw std::runtime_error("no Unicorn");
    uc_mem_map(cpu_, 0, memory_size, UC_PROT_ALL);
    keys_ = options_.keys;

    // The BIOS data area: 80 by 25 colour text, page 0 of 4 KiB, the cursor
    // where the options put it (0,0 unless told).
    poke(0x449, 3);
    poke16(0x44A, columns);
    poke16(0x44C, 0x1000);
    move_cursor(options_.cursor_row, options_.cursor_column);
    poke(0x484, rows - 1);
    for (int i = 0; i < rows * columns; ++i)
        poke16(video + static_cast<std::uint32_t>(i * 2), 0x0720);

    // The environment, then the program's block.
    std::string environment;
    for (const std::string& variable : options_.environment) environment += variable + '\0';
    environment += '\0';
    environment += std::string("\1\0", 2) + options_.program_name + '\0';
    if (environment.size() > environment_limit) throw std::runtime_error("environment over 32 KiB");
    auto environment_paragraphs = static_cast<std::uint16_t>((environment.size() + 15) / 16);
    for (std::size_t i = 0; i < environment.size(); ++i)
        poke(linear(environment_segment, 0) + static_cast<std::uint32_t>(i),
             static_cast<std::uint8_t>(environment[i]));
    psp_ = static_cast<std::uint16_t>(environment_segment + environment_paragraphs + 1);
    auto all = static_cast<std::uint16_t>(memory_top - psp_);
    auto given =
        options_.block_bytes == 0 ? all : static_cast<std::uint16_t>(options_.block_bytes / 16);
    blocks_.push_back({environment_segment, environment_paragraphs, psp_});
    blocks_.push_back({psp_, given, psp_});
    if (given + 1 < all)
        blocks_.push_back({static_cast<std::uint16_t>(psp_ + given + 1),
                           static_cast<std::uint16_t>(all - given - 1), other_owner});
    write_blocks();
    if (image.size() + 0x100 > given * 16u)
        throw std::runtime_error("the image does not fit its block");

    // The PSP as DOS makes it for a .COM.
    std::uint32_t psp = linear(psp_, 0);
    poke16(psp, 0x20CD);
    poke16(psp + 2, static_cast<std::uint16_t>(psp_ + given));
    poke16(psp + 0x2C, environment_segment);
    if (tail.size() > 126) throw std::runtime_error("tail over 126 characters");
    poke(psp + 0x80, static_cast<std::uint8_t>(tail.size()));
    for (std::size_t i = 0; i < tail.size(); ++i)
        poke(psp + 0x81 + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(tail[i]));
    poke(psp + 0x81 + static_cast<std::uint32_t>(tail.size()), '\r');
    uc_mem_write(cpu_, psp + 0x100, image.data(), image.size());
    dta_segment_ = psp_;
    dta_offset_ = 0x80;
    for (int i = 0; i < 5; ++i) {
        handles_[i].used = handles_[i].device = true;
        handles_[i].device_info = device_info("CON");
        handles_[i].access = 2;
    }
    if (!options_.input.empty()) { // standard input redirected, as "< NAME" does
        open_file& input = handles_[0];
        input = open_file();
        input.used = true;
        input.device_info = device_info(options_.input);
        input.device = input.device_info != 0;
        input.file = input.device ? nullptr : disks_.lookup(options_.input);
        if (!input.device && input.file == nullptr)
            throw std::runtime_error("no " + options_.input);
        if (input.file != nullptr) input.name = input.file->dos_name();
    }

    // Registers: segments the PSP, SP at the top of the block (or of the
    // segment) with a zero word pushed, high halves as the last program left them.
    std::uint32_t high_halves = options_.destroy_high_halves ? junk : 0;
    for (int id : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) set(id, psp_);
    std::uint32_t top = std::min<std::uint32_t>(given * 16u, 0x10000) - 2;
    poke16(psp + top, 0);
    set(UC_X86_REG_ESP, high_halves | top);
    set(UC_X86_REG_EAX, high_halves);
    set(UC_X86_REG_EBX, high_halves);
    set(UC_X86_REG_ECX, high_halves | 0x00FF);
    set(UC_X86_REG_EDX, high_halves | psp_);
    set(UC_X86_REG_ESI, high_halves | 0x0100);
    set(UC_X86_REG_EDI, high_halves | top);
    set(UC_X86_REG_EBP, high_halves | 0x091C);
    set(UC_X86_REG_EIP, 0x100);

    uc_hook interrupts, writes, code;
    uc_hook_add(cpu_, &interrupts, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), this, 1, 0);
    uc_hook_add(cpu_, &writes, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(on_write), this, 1, 0);
    if (options_.cpu != processor::i80386)
        uc_hook_add(cpu_, &code, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), this, 1, 0);

    uc_err error = uc_emu_start(cpu_, psp + 0x100, 0xFFFFFFFF, 20 * 1000 * 1000, 0);
    if (!stopped_) {
        char text[96];
        std::snprintf(text, sizeof text, "emulation ended (%s) at %04X:%04X", uc_strerror(error),
                      get16(UC_X86_REG_CS), get16(UC_X86_REG_IP));
        result_.how = ending::crashed;
        result_.detail = text;
    }
    result_.screen.resize(rows * columns * 2);
    uc_mem_read(cpu_, video, result_.screen.data(), result_.screen.size());
    result_.cursor_row = cursor_row();
    result_.cursor_column = cursor_column();
    return result_;
}

} // namespace parts

machine_result run_program(const std::string& image, const std::string& tail, file_system& disks,
                           const machine_options& options)
{
    parts::machine m(disks, options);
    return m.run(image, tail);
}

} // namespace dosmodel
