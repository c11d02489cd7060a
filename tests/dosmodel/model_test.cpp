// VELLUMIX.COM in the strict DOS model: what DOSBox cannot show (real
// attributes, small memory blocks, large environments, registers destroyed
// by EXEC and by interrupts, Ctrl-C at the key wait, failing writes and
// attribute changes, older processors), one scenario per behaviour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "machine.h"
#include "stand_in.h"

using namespace dosmodel;

namespace {

// The program under test; DOSMODEL_IMAGE names another build to try, such
// as one made from an older commit.
std::string program_image()
{
    const char* other = std::getenv("DOSMODEL_IMAGE");
    std::string bytes = file_bytes(other != nullptr ? other : VELLUMIX_DOS_DIR "/VELLUMIX.COM");
    if (bytes.empty()) throw std::runtime_error("no VELLUMIX.COM");
    return bytes;
}

std::string fill(std::size_t count)
{
    return std::string(count, ' ');
}

machine_options standard()
{
    machine_options options;
    options.child = stand_in;
    options.keys = std::string(16, 'k');
    return options;
}

// C:\BIN\PKUNZIP.EXE and C:\DL with two archives that have descriptions.
void two_archives(file_system& disks)
{
    disks.put("C:\\BIN\\PKUNZIP.EXE", "MZ stand-in");
    disks.put("C:\\DL\\FOO.ZIP", "A B\r\n");
    disks.put("C:\\DL\\BAR.ZIP", "bar\r\n");
}

const std::string foo_entry = "FOO.ZIP A\xFF"
                              "B" +
                              fill(37) + "\r\n";
const std::string bar_entry = "BAR.ZIP bar" + fill(37) + "\r\n";

std::string describe(const machine_result& result)
{
    return "ended " + std::to_string(static_cast<int>(result.how)) + " (" + result.detail +
           "), status " + std::to_string(result.status) + ", " +
           std::to_string(result.calls.size()) + " EXEC calls, " +
           std::to_string(result.key_waits) +
           " key waits, screen row 0: " + row_text(result.screen, 0);
}

TEST(dos_model, a_run_under_strict_dos_files_both_archives_and_leaves_the_list_exactly_hidden)
{
    file_system disks;
    two_archives(disks);
    machine_result result = run_program(program_image(), " C:\\DL\\*.ZIP", disks, standard());
    ASSERT_EQ(result.how, ending::terminated) << describe(result);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(disks.read("C:\\DL\\DESCRIPT.ION"), foo_entry + bar_entry);
    EXPECT_EQ(disks.attributes_of("C:\\DL\\DESCRIPT.ION"), hidden);
    ASSERT_EQ(result.calls.size(), 2u);
    EXPECT_EQ(result.calls[0].tail, "\x1D -o C:\\DL\\FOO.ZIP file_id.diz\r");
    EXPECT_EQ(result.calls[0].program, "C:\\BIN\\pkunzip.exe"); // as the extractor table names it
    EXPECT_FALSE(disks.exists("C:\\FILE_ID.DIZ"));

    // A second run's search does not find the hidden list; it appends to it
    // and hides it again.
    disks.put("C:\\DL\\NEW.ZIP", "new\r\n");
    machine_result again = run_program(program_image(), " C:\\DL\\*.*", disks, standard());
    ASSERT_EQ(again.how, ending::terminated) << describe(again);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.calls.size(), 3u); // FOO, BAR and NEW, not DESCRIPT.ION
    EXPECT_EQ(again.key_waits, 0);
    const std::string new_entry = "NEW.ZIP new" + fill(37) + "\r\n";
    EXPECT_EQ(disks.read("C:\\DL\\DESCRIPT.ION"),
              foo_entry + bar_entry + foo_entry + bar_entry + new_entry);
    EXPECT_EQ(disks.attributes_of("C:\\DL\\DESCRIPT.ION"), hidden);
}

TEST(dos_model, a_read_only_list_is_not_opened)
{
    file_system disks;
    two_archives(disks);
    disks.put("C:\\DL\\DESCRIPT.ION", "old\r\n", read_only | archive);
    disks.put("C:\\FILE_ID.DIZ", "stale");
    machine_result result = run_program(program_image(), " C:\\DL\\*.ZIP", disks, standard());
    ASSERT_EQ(result.how, ending::terminated) << describe(result);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(attribute_of(result.screen, "Cannot read descript.ion"), 0x09);
    EXPECT_EQ(disks.read("C:\\DL\\DESCRIPT.ION"), "old\r\n");
    EXPECT_EQ(disks.attributes_of("C:\\DL\\DESCRIPT.ION"), read_only | archive);
    EXPECT_TRUE(result.calls.empty());
}

TEST(dos_model, control_c_at_the_key_wait_keeps_the_entries_and_leaves_the_list_not_hidden)
{
    file_system disks;
    two_archives(disks);
    disks.put("C:\\DL\\NODESC.ZIP", "NODIZ");
    machine_options options = standard();
    options.control_c_at_wait = 1;
    machine_result result = run_program(program_image(), " C:\\DL\\*.ZIP", disks, options);
    ASSERT_EQ(result.how, ending::control_c) << describe(result);
    EXPECT_EQ(attribute_of(result.screen, "NODESC.ZIP has no file_id.diz"), 0x09);
    EXPECT_EQ(disks.read("C:\\DL\\DESCRIPT.ION"), foo_entry + bar_entry);
    EXPECT_EQ(disks.attributes_of("C:\\DL\\DESCRIPT.ION"), archive); // as created: not hidden
    EXPECT_TRUE(result.attribute_calls.empty());
}

// The search takes plain files: read-only and archive ones are found names,
// hidden and system ones are not.
TEST(dos_model, hidden_and_system_archives_are_not_found)
{
    file_system disks;
    disks.put("C:\\BIN\\PKUNZIP.EXE", "MZ stand-in");
    disks.put("C:\\DL\\RO.ZIP", "ro\r\n", read_only);
    disks.put("C:\\DL\\HID.ZIP", "hid\r\n", hidden | archive);
    disks.put("C:\\DL\\SYS.ZIP", "sys\r\n", system_file);
    disks.put("C:\\DL\\AR.ZIP", "ar\r\n", archive);
    machine_result result = run_program(program_image(), " C:\\DL\\*.ZIP", disks, standard());
    ASSERT_EQ(result.how, ending::terminated) << describe(result);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(disks.read("C:\\DL\\DESCRIPT.ION"),
              "RO.ZIP ro" + fill(38) + "\r\n" + "AR.ZIP ar" + fill(38) + "\r\n");
    EXPECT_EQ(disks.attributes_of("C:\\DL\\RO.ZIP"), read_only); // the archives stay as they were
}

// Standard input redirected from a file or from NUL gives no key presses:
// each key wait takes a byte of it, and once it has ended a wait ends at once
// (DOS's input status would report no key there for ever).
TEST(dos_model, key_waits_on_redirected_input_end_with_the_input)
{
    for (const char* input : {"C:\\KEYS.TXT", "NUL"}) {
        SCOPED_TRACE(input);
        file_system disks;
        two_archives(disks);
        disks.put("C:\\DL\\NODESC.ZIP", "NODIZ");
        disks.put("C:\\DL\\README.TXT", "x");
        disks.put("C:\\DL\\OTHER.TXT", "x");
        disks.put("C:\\KEYS.TXT", "k");
        machine_options options = standard();
        options.input = input;
        machine_result result = run_program(program_image(), " C:\\DL\\*.*", disks, options);
        ASSERT_EQ(result.how, ending::terminated) << describe(result);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(disks.read("C:\\DL\\DESCRIPT.ION"), foo_entry + bar_entry);
        EXPECT_EQ(result.key_waits, 0); // the keyboard was never asked
    }
}

// On an 8086, 80186 or 80286 the program says so and stops before its first
// 386 instruction (which an 8086 would run as garbage and a 286 fault on).
TEST(dos_model, an_older_processor_is_refused_before_any_386_instruction)
{
    for (processor cpu : {processor::i8086, processor::i80286}) {
        SCOPED_TRACE(cpu == processor::i8086 ? "8086" : "80286");
        file_system disks;
        two_archives(disks);
        disks.put("C:\\FILE_ID.DIZ", "left");
        machine_options options = standard();
        options.cpu = cpu;
        machine_result result = run_program(program_image(), " C:\\DL\\*.ZIP", disks, options);
        ASSERT_EQ(result.how, ending::terminated) << describe(result);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(attribute_of(result.screen, "VELLUMIX needs an 80386 or later"), 0x09);
        EXPECT_EQ(disks.read("C:\\FILE_ID.DIZ"), "left");
        EXPECT_FALSE(disks.exists("C:\\DL\\DESCRIPT.ION"));
    }
}

// A 386 in virtual 8086 mode whose FLAGS look like a 286's is still a 386.
TEST(dos_model, a_386_under_a_virtual_8086_monitor_runs)
{
    file_system disks;
    two_archives(disks);
    machine_options options = standard();
    options.cpu = processor::i80386_virtual_8086;
    machine_result result = run_program(program_image(), " C:\\DL\\*.ZIP", disks, options);
    ASSERT_EQ(result.how, ending::terminated) << describe(result);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(disks.read("C:\\DL\\DESCRIPT.ION"), foo_entry + bar_entry);
}

// The memory block DOS gives: too small for image, .bss and stack (an LH
// into a small upper memory block, a DOS shell of a big program), or a
// shrink that DOS refuses. Nothing is written outside the block.
TEST(dos_model, a_memory_block_too_small_is_refused_before_anything_is_touched)
{
    struct {
        const char* why;
        std::uint32_t block_bytes;
        bool fail_resize;
    } cases[] = {
        {"16 KiB block", 16 * 1024, false},
        {"block that ends inside the stack", 18 * 1024, false},
        {"4Ah refused", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        file_system disks;
        two_archives(disks);
        disks.put("C:\\FILE_ID.DIZ", "left");
        machine_options options = standard();
        options.block_bytes = c.block_bytes;
        options.fail_resize = c.fail_resize;
        machine_result result = run_program(program_image(), " C:\\DL\\*.ZIP", disks, options);
        ASSERT_EQ(result.how, ending::terminated) << describe(result);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(attribute_of(result.screen, "Not enough memory"), 0x09);
        EXPECT_EQ(disks.read("C:\\FILE_ID.DIZ"), "left");
        EXPECT_FALSE(disks.exists("C:\\DL\\DESCRIPT.ION"));
    }
}

// A block that holds the program runs; what it keeps during EXEC stays
// within 24 KiB, and the child gets the rest.
TEST(dos_model, a_block_just_big_enough_runs_and_the_extractor_gets_the_rest)
{
    for (std::uint32_t block : {24u * 1024, 0u}) {
        SCOPED_TRACE(block);
        file_system disks;
        two_archives(disks);
        machine_options options = standard();
        options.block_bytes = block;
        machine_result result = run_program(program_image(), " C:\\DL\\*.ZIP", disks, options);
        ASSERT_EQ(result.how, ending::terminated) << describe(result);
        EXPECT_EQ(result.status, 0);
        ASSERT_EQ(result.calls.size(), 2u);
        for (const exec_call& call : result.calls) {
            EXPECT_LE(call.parent_bytes, 24u * 1024);
            if (block == 0) {
                EXPECT_GE(call.free_bytes, 600u * 1024);
            }
        }
        EXPECT_EQ(disks.read("C:\\DL\\DESCRIPT.ION"), foo_entry + bar_entry);
    }
}

// An environment of any size up to DOS's 32 KiB reaches the extractor whole,
// both one found along PATH (wherever PATH lies in the block) and one in the
// working directory.
TEST(dos_model, a_large_environment_reaches_the_extractor_whole)
{
    const struct {
        std::size_t size;
        const char* directory; // where PKUNZIP.EXE lies
    } cases[] = {
        {100, "C:\\TOOLS\\"},   {8190, "C:\\TOOLS\\"}, {8300, "C:\\TOOLS\\"},
        {32000, "C:\\TOOLS\\"}, {8190, "C:\\"},        {32000, "C:\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, " + c.directory);
        file_system disks;
        disks.put(std::string(c.directory) + "PKUNZIP.EXE", "MZ stand-in");
        disks.put("C:\\DL\\FOO.ZIP", "A B\r\n");
        machine_options options = standard();
        options.environment = {"COMSPEC=C:\\COMMAND.COM"};
        std::size_t used = 24;
        for (int i = 0; used + 300 < c.size; ++i) {
            std::string variable = "PAD" + std::to_string(i) + "=" + std::string(200, 'x');
            used += variable.size() + 1;
            options.environment.push_back(variable);
        }
        options.environment.push_back("PATH=C:\\NONE;" + std::string(90, 'Q') + ";C:\\TOOLS");
        std::string strings;
        for (const std::string& variable : options.environment) strings += variable + '\0';
        strings += '\0';
        machine_result result = run_program(program_image(), " C:\\DL\\*.ZIP", disks, options);
        ASSERT_EQ(result.how, ending::terminated) << describe(result);
        EXPECT_EQ(result.status, 0);
        ASSERT_EQ(result.calls.size(), 1u);
        EXPECT_EQ(result.calls[0].program, std::string(c.directory) + "pkunzip.exe");
        const std::string expected =
            strings + std::string("\1\0", 2) + c.directory + "PKUNZIP.EXE" + std::string(1, '\0');
        EXPECT_EQ(result.calls[0].environment.size(), expected.size());
        EXPECT_TRUE(result.calls[0].environment == expected); // too long to print
        EXPECT_EQ(disks.read("C:\\DL\\DESCRIPT.ION"), foo_entry);
    }
}

// DOS 2 kept nothing but CS:IP across EXEC, and a BIOS, a TSR or a DOS
// extender may leave the high halves of the 32-bit registers changed after
// any interrupt. The run is the same with and without either.
TEST(dos_model, registers_destroyed_by_exec_and_by_interrupts_change_nothing)
{
    for (int destroy = 0; destroy < 4; ++destroy) {
        SCOPED_TRACE(destroy);
        file_system disks;
        two_archives(disks);
        disks.put("C:\\DL\\NODESC.ZIP", "NODIZ");
        machine_options options = standard();
        options.destroy_across_exec = (destroy & 1) != 0;
        options.destroy_high_halves = (destroy & 2) != 0;
        machine_result result = run_program(program_image(), " C:\\DL\\*.ZIP", disks, options);
        ASSERT_EQ(result.how, ending::terminated) << describe(result);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.key_waits, 1);
        EXPECT_EQ(disks.read("C:\\DL\\DESCRIPT.ION"), foo_entry + bar_entry);
        EXPECT_EQ(disks.attributes_of("C:\\DL\\DESCRIPT.ION"), hidden);
    }
}

// A directory part of 66 characters does not fit the path buffer: cut to 65
// the list would land beside it as HDESCRIP.ION.
TEST(dos_model, a_directory_too_long_for_the_path_buffer_gets_no_list)
{
    file_system disks;
    disks.put("C:\\BIN\\PKUNZIP.EXE", "MZ stand-in");
    std::string directory = "\\";
    for (int i = 1; i <= 7; ++i) directory += "DDDDDDD" + std::to_string(i) + "\\";
    ASSERT_EQ((directory + "H\\").size(), 66u);
    disks.put("C:" + directory + "H\\A.ZIP", "a\r\n");
    disks.put("C:\\FILE_ID.DIZ", "left");
    machine_result result =
        run_program(program_image(), " C:" + directory + "H\\*.ZIP", disks, standard());
    ASSERT_EQ(result.how, ending::terminated) << describe(result);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(attribute_of(result.screen, "No files found"), 0x09);
    EXPECT_EQ(disks.listing("C:" + directory), (std::vector<std::string>{"H"}));
    EXPECT_EQ(disks.listing("C:" + directory + "H"), (std::vector<std::string>{"A.ZIP"}));
    EXPECT_TRUE(result.calls.empty());
    EXPECT_EQ(disks.read("C:\\FILE_ID.DIZ"), "left");
}

// A leftover FILE_ID.DIZ that is read-only has its attributes cleared and is
// deleted, so that each archive gets its own description. When even that
// fails, its stale text is nobody's description.
TEST(dos_model, a_read_only_leftover_description_is_cleared_or_read_by_nobody)
{
    for (bool attributes_change : {true, false}) {
        SCOPED_TRACE(attributes_change ? "4301h works" : "4301h fails");
        file_system disks;
        two_archives(disks);
        disks.put("C:\\DL\\NODESC.ZIP", "NODIZ");
        disks.put("C:\\FILE_ID.DIZ", "stale\r\n", read_only | archive);
        machine_options options = standard();
        options.fail_set_attributes = !attributes_change;
        machine_result result = run_program(program_image(), " C:\\DL\\*.ZIP", disks, options);
        ASSERT_EQ(result.how, ending::terminated) << describe(result);
        std::string list = disks.read("C:\\DL\\DESCRIPT.ION");
        EXPECT_EQ(list.find("stale"), std::string::npos);
        if (attributes_change) {
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(list, foo_entry + bar_entry);
            EXPECT_EQ(result.key_waits, 1); // NODESC.ZIP has none of its own
            EXPECT_FALSE(disks.exists("C:\\FILE_ID.DIZ"));
        } else {
            EXPECT_EQ(result.status, 7); // nor can the list be hidden
            EXPECT_EQ(list, "");
            EXPECT_EQ(result.key_waits, 3);
            EXPECT_EQ(disks.read("C:\\FILE_ID.DIZ"), "stale\r\n");
        }
    }
}

// Writes to the list that fail or come up short: the list keeps whole
// entries only, and the run says it could not write.
TEST(dos_model, a_failed_or_short_write_leaves_only_whole_entries)
{
    for (bool fail : {true, false}) {
        SCOPED_TRACE(fail ? "fails" : "short");
        file_system disks;
        two_archives(disks);
        machine_options options = standard();
        write_fault fault;
        fault.name = "DESCRIPT.ION";
        fault.nth = 2;
        fault.fail = fail;
        fault.short_count = 10;
        options.write_faults.push_back(fault);
        machine_result result = run_program(program_image(), " C:\\DL\\*.ZIP", disks, options);
        ASSERT_EQ(result.how, ending::terminated) << describe(result);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(attribute_of(result.screen, "Cannot write descript.ion"), 0x09);
        EXPECT_EQ(disks.read("C:\\DL\\DESCRIPT.ION"), foo_entry);
    }
}

TEST(dos_model, a_list_that_cannot_be_hidden_ends_with_status_7)
{
    file_system disks;
    two_archives(disks);
    machine_options options = standard();
    options.fail_set_attributes = true;
    machine_result result = run_program(program_image(), " C:\\DL\\*.ZIP", disks, options);
    ASSERT_EQ(result.how, ending::terminated) << describe(result);
    EXPECT_EQ(result.status, 7);
    EXPECT_EQ(attribute_of(result.screen, "Cannot change descript.ion to hidden"), 0x09);
    EXPECT_EQ(result.attribute_calls, (std::vector<std::string>{"C:\\DL\\DESCRIPT.ION 0002"}));
    EXPECT_EQ(disks.read("C:\\DL\\DESCRIPT.ION"), foo_entry + bar_entry);
    EXPECT_EQ(disks.attributes_of("C:\\DL\\DESCRIPT.ION"), archive);
}

// The errorlevel of a run that described nothing because its extractor was
// missing, and of the usage asked for with /? or shown for a wrong command
// line; the screen of each as DOS has always shown it.
TEST(dos_model, errorlevels_of_a_usage_asked_for_and_of_a_missing_extractor)
{
    const struct {
        const char* why;
        const char* tail; // the command tail
        bool extractor;   // C:\BIN\PKUNZIP.EXE is there
        int status;
        const char* row_0; // the screen's first row at the end
    } cases[] = {
        {"/? asks for the usage", " /?", true, 0,
         "Usage: c:vellumix <filename> /* Wildcards are valid */"},
        {"no word", "", true, 1, "Usage: c:vellumix <filename> /* Wildcards are valid */"},
        {"/? and another word", " /? C:\\DL\\*.ZIP", true, 1,
         "Usage: c:vellumix <filename> /* Wildcards are valid */"},
        {"the extractor is missing: nothing described", " C:\\DL\\*.ZIP", false, 3, ""},
        {"the extractor is there", " C:\\DL\\*.ZIP", true, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        file_system disks;
        if (c.extractor) disks.put("C:\\BIN\\PKUNZIP.EXE", "MZ stand-in");
        disks.put("C:\\DL\\FOO.ZIP", "A B\r\n");
        machine_result result = run_program(program_image(), c.tail, disks, standard());
        ASSERT_EQ(result.how, ending::terminated) << describe(result);
        EXPECT_EQ(result.status, c.status);
        std::string row = row_text(result.screen, 0);
        EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), c.row_0);
    }
}

} // namespace

namespace {

// A notice goes on from wherever the cursor stood when the program started.
// One that ends in the last column keeps all of it on that row, the cursor
// at the start of the next; one a column longer wraps, its last character
// at the start of the next row; on the last row the screen scrolls up.
TEST(dos_model, a_notice_up_to_the_last_column_or_over_it_loses_no_character)
{
    const std::string notice = "No files found"; // 14 characters
    const struct {
        const char* why;
        int row, column;               // the cursor at the start
        std::vector<std::string> rows; // from start_row on
        int start_row;                 // the first row to compare
        int cursor_row, cursor_column; // at the end
    } cases[] = {
        {"ends in the last column", 3, 66, {fill(66) + notice, ""}, 3, 4, 0},
        {"one column over: wraps", 3, 67, {fill(67) + "No files foun", "d"}, 3, 4, 1},
        {"ends in the last column of the last row: scrolls", 24, 66, {fill(66) + notice, ""}, 23,
         24, 0},
        {"wraps on the last row: scrolls", 24, 67, {fill(67) + "No files foun", "d"}, 23, 24, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        file_system disks;
        machine_options options = standard();
        options.cursor_row = c.row;
        options.cursor_column = c.column;
        machine_result result = run_program(program_image(), " C:\\DL\\*.ZIP", disks, options);
        ASSERT_EQ(result.how, ending::terminated) << describe(result);
        EXPECT_EQ(result.status, 1);
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(row_text(result.screen, c.start_row + static_cast<int>(i)), c.rows[i])
                << "row " << c.start_row + static_cast<int>(i);
        EXPECT_EQ(result.cursor_row, c.cursor_row);
        EXPECT_EQ(result.cursor_column, c.cursor_column);
    }
}

} // namespace
