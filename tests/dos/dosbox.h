// Runs DOS scenarios in DOSBox, headless: a generated configuration mounts
// a test folder as C:, runs the scenario's commands from a batch file that
// writes each command's errorlevel to LEVELS.TXT, and exits.
//
// DOSBox 0.74 is not DOS in a few ways the tests respect:
// - 4301h (set attributes) returns success and changes nothing on a mounted
//   folder: the test build VMXTEST.COM logs the call to CALLS.LOG instead;
// - on a mounted host folder every file reads as archive and nothing is
//   hidden; a FAT image made with mtools honours hidden and system, but
//   opens a read-only file for writing all the same;
// - names without an extension come back from FAT images with a trailing dot;
// - 0Bh with redirected input always reports a key, and 08h at the end of
//   input returns at once, so a key wait cannot be seen to wait (the test
//   build keeps the screen of the first key wait in WAITSCR.BIN);
// - DOSBox's own exit status is always 0: errorlevels are read with a batch
//   of "if errorlevel N" lines;
// - its shell refuses program names over 8 characters.
#ifndef VELLUMIX_DOSBOX_H
#define VELLUMIX_DOSBOX_H

#include <string>
#include <vector>

#include "../e2e/harness.h"

struct dos_result {
    std::vector<int> levels; // one errorlevel per command, in order
    std::string screen;      // 80 x 25 characters and attributes, if SCREEN.COM ran
};

class dosbox_drive : public workspace {
public:
    dosbox_drive(); // C:\VMX.COM (the test build), C:\SCREEN.COM and an empty C:\EMPTY.TXT
    // Installs the stand-in extractor as C:\name (PKUNZIP.EXE, ARJ.EXE, LHA.EXE).
    void stand_in(const std::string& name) const;
    // Runs each command in order from C:\ and reads the errorlevel after it.
    // setup lines run first (PATH, mounts) and are not measured; an image
    // named in image is mounted as A: before them.
    dos_result run(const std::vector<std::string>& commands,
                   const std::vector<std::string>& setup = {},
                   const std::string& image = "") const;
    // The text of screen row in dump, and whether every non-blank cell of
    // text within it has attribute.
    static std::string row_text(const std::string& screen, int row);
    static bool has_attribute(const std::string& screen, const std::string& text, unsigned attribute);
};

#endif
