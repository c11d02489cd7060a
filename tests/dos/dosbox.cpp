// The DOSBox harness: configuration, scenario batch, errorlevel ladder.
#include "dosbox.h"

#include <cstdlib>
#include <stdexcept>

namespace {

// Drives DOS programs through DOSBox by way of files in one workspace folder, mounted as C:. The
// constructor places the programs and stand_in adds extractors; run then writes a batch and a
// configuration, starts DOSBox and collects the files left behind. The two static functions decode
// the screen dump that run returns.
void shell(const std::string& command)
{
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

} // namespace

dosbox_drive::dosbox_drive()
{
    make_directory("BIN");
    shell("cp '" VELLUMIX_DOS_DIR "/VMXTEST.COM' '" + path("VMX.COM") + "'");
    shell("cp '" VELLUMIX_DOS_DIR "/SCREEN.COM' '" + path("SCREEN.COM") + "'");
    // Standard input for runs that may wait for a key: at its end a wait ends.
    write("EMPTY.TXT", "");
}

// The folder part of name must exist already, since cp creates none; BIN comes from the
// constructor.
void dosbox_drive::stand_in(const std::string& name) const
{
    std::string target = name;
    for (char& c : target)
        if (c == '\\') c = '/';
    shell("cp '" VELLUMIX_DOS_DIR "/STANDIN.COM' '" + path(target) + "'");
}

// Expects a drive without LEVELS.TXT: the batch only appends to it, so levels of an earlier run
// would come first in the result.
dos_result dosbox_drive::run(const std::vector<std::string>& commands,
                             const std::vector<std::string>& setup, const std::string& image) const
{
    std::string batch = "@echo off\r\n";
    for (const std::string& line : setup) batch += line + "\r\n";
    for (std::size_t i = 0; i < commands.size(); ++i) {
        std::string n = std::to_string(i);
        // A command may hold several lines and change drive or folder, so each starts again from
        // C:\.
        batch += "C:\r\ncd \\\r\n" + commands[i] + "\r\n";
        // The errorlevel, read from the top down.
        for (int level : {255, 8, 7, 6, 5, 4, 3, 2, 1})
            batch += "if errorlevel " + std::to_string(level) + " goto L" + n + "_" +
                     std::to_string(level) + "\r\n";
        // Reached when no test matched. "if errorlevel N" holds for N and above: 3 passes 255 to 4
        // and jumps at 3, while 9 to 254 are recorded as 8.
        batch += "echo 0 >> C:\\LEVELS.TXT\r\ngoto D" + n + "\r\n";
        for (int level : {255, 8, 7, 6, 5, 4, 3, 2, 1})
            batch += ":L" + n + "_" + std::to_string(level) + "\r\necho " + std::to_string(level) +
                     " >> C:\\LEVELS.TXT\r\ngoto D" + n + "\r\n";
        batch += ":D" + n + "\r\n";
    }
    write("RUN.BAT", batch);
    std::string config = "[sdl]\nfullscreen=false\n[cpu]\ncore=normal\ncycles=max\n"
                         "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
                         "[autoexec]\nmount c \"" + root() + "\"\n";
    if (!image.empty()) config += "imgmount a " + path(image) + " -t floppy\n"; // no quotes: imgmount takes none
    config += "c:\ncall RUN.BAT\nexit\n";
    write("DOSBOX.CNF", config);
    // After 60 seconds timeout stops a hung DOSBox with a non-zero status, which shell turns into
    // an exception.
    shell("cd '" + root() + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox "
          "-conf DOSBOX.CNF -noconsole >DOSBOX.OUT 2>&1");

    dos_result result;
    std::string levels = read("LEVELS.TXT");
    std::size_t at = 0;
    while (at < levels.size()) {
        std::size_t end = levels.find('\n', at);
        std::string line = levels.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find_first_of("0123456789") != std::string::npos) result.levels.push_back(std::atoi(line.c_str()));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    result.screen = read("SCREEN.BIN");
    return result;
}

std::string dosbox_drive::row_text(const std::string& screen, int row)
{
    std::string text;
    for (int column = 0; column < 80; ++column) {
        // Two bytes a cell, character then attribute: row 1, column 2 starts at byte 164.
        std::size_t cell = static_cast<std::size_t>((row * 80 + column) * 2);
        if (cell < screen.size()) text += screen[cell];
    }
    // For a blank row the search gives npos, and npos + 1 wraps to 0, so the text is empty.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

bool dosbox_drive::has_attribute(const std::string& screen, const std::string& text, unsigned attribute)
{
    for (int row = 0; row < 25; ++row) {
        std::size_t column = row_text(screen, row).find(text);
        if (column == std::string::npos) continue;
        for (std::size_t i = 0; i < text.size(); ++i) {
            std::size_t cell = (static_cast<std::size_t>(row) * 80 + column + i) * 2;
            if (static_cast<unsigned char>(screen[cell + 1]) != attribute) return false;
        }
        // The first row holding text decides; later rows are not looked at.
        return true;
    }
    return false;
}
