// The strict DOS model: a real-mode PC on the Unicorn CPU emulator that loads
// a .COM at PSP:0100h and answers the INT 21h and INT 10h services a program
// uses over file_system, with the strictness DOSBox lacks: a memory block of
// a chosen size with real memory control blocks, an environment of a chosen
// size, registers destroyed across EXEC as DOS 2 did and high halves of the
// 32-bit registers destroyed across every interrupt, Ctrl-C at a key wait,
// failing writes and attribute changes, and an 8086 or 80286 that traps the
// 386 instructions.
#ifndef VELLUMIX_DOSMODEL_MACHINE_H
#define VELLUMIX_DOSMODEL_MACHINE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "file_system.h"

namespace dosmodel {

// i80386_virtual_8086: a 386 under a virtual 8086 monitor (EMM386 and the
// like) that lets no POPF change IOPL or NT, so that FLAGS look like a 286's.
enum class processor { i8086, i80286, i80386, i80386_virtual_8086 };

// How a run ended.
enum class ending {
    terminated,      // 4Ch
    control_c,       // Ctrl-C at a key wait: DOS's INT 23h ended it
    invalid_opcode,  // a 386 instruction on an 8086 or 80286
    stray_write,     // a write outside the program's memory block
    waiting_forever, // a key wait with no key left to give
    unsupported,     // a service the model does not know
    crashed,         // the emulator stopped on a fault or ran too long
};

// What one EXEC was given, and what the child found.
struct exec_call {
    std::string program;     // DS:DX as given
    std::string tail;        // count byte, text, CR
    std::string environment; // the child's block: strings, 01 00, program name (upper case), NUL
    std::uint32_t free_bytes = 0;   // the largest free block, before the child's share
    std::uint32_t parent_bytes = 0; // the parent's memory block (its PSP and program)
};

struct write_fault {
    std::string name;              // 8.3 name of the file, e.g. "DESCRIPT.ION"
    int nth = 1;                   // the nth write to it is hit
    bool fail = false;             // fails with access denied; otherwise short
    std::uint16_t short_count = 0; // bytes written by a short write
};

struct machine_options {
    processor cpu = processor::i80386;
    std::uint32_t block_bytes = 0; // the program's memory block; 0: all up to 640 KiB
    std::vector<std::string> environment = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\BIN"};
    std::string program_name = "C:\\VELLUMIX.COM"; // behind the environment's strings
    std::string keys;                              // keyboard input, one byte per key read
    std::string input; // standard input redirected from this file or device; "": the keyboard
    int control_c_at_wait = 0; // Ctrl-C at this key wait (1 is the first); 0: never
    int cursor_row = 0, cursor_column = 0; // where the cursor is when the program starts
    bool destroy_across_exec = true;
    bool destroy_high_halves = true;
    bool fail_set_attributes = false;
    bool fail_resize = false; // 4Ah answers "memory control blocks destroyed"
    bool fail_deletes = false;
    std::vector<write_fault> write_faults;
    // The extractor: runs in place of the program EXEC names, on the same
    // disks, and returns its exit code.
    std::function<int(file_system&, const exec_call&)> child;
};

struct machine_result {
    ending how = ending::crashed;
    int status = -1;    // the 4Ch code
    std::string detail; // what the model saw when it stopped early
    std::string screen; // 80 x 25 cells, character and attribute
    int cursor_row = 0, cursor_column = 0;
    std::vector<exec_call> calls;
    std::vector<std::string> attribute_calls; // "PATH WORD" for each 4301h
    int key_waits = 0;
};

// Runs the .COM in image with the command tail text (without count and CR)
// from drive C's current directory.
machine_result run_program(const std::string& image, const std::string& tail, file_system& disks,
                           const machine_options& options);

// The text of one screen row, without trailing blanks, and the attribute of
// the cells of text on the first row that holds it (-1 when none holds it,
// -2 when its cells differ).
std::string row_text(const std::string& screen, int row);
int attribute_of(const std::string& screen, const std::string& text);

} // namespace dosmodel

#endif
