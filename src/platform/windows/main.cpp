// The program's entry on Windows: what it says and does differently from
// Linux for the entry they share (src/run/entry.cpp): its name, /? as help,
// double quotes for a blank, readme.1st beside vellumix.exe, and Windows
// text lines on standard output and standard error.
#include "console.h"
#include "platform/platform.h"
#include "platform/dosview/find_record.h"
#include "run/entry.h"
#include "win32.h"

namespace {

// Writes count bytes of text whole to a standard handle; false when it could not.
bool write_standard(DWORD which, const char* text, DWORD count)
{
    HANDLE handle = GetStdHandle(which);
    while (count > 0) {
        DWORD put = 0;
        if (!WriteFile(handle, text, count, &put, nullptr) || put == 0) return false;
        text += put;
        count -= put;
    }
    return true;
}

// Writes text with its line feeds as CR LF, as a Windows text holds them.
bool write_lines(DWORD which, const char* text)
{
    while (*text != '\0') {
        DWORD length = 0;
        while (text[length] != '\0' && text[length] != '\n') ++length;
        if (!write_standard(which, text, length)) return false;
        text += length;
        if (*text == '\n') {
            if (!write_standard(which, "\r\n", 2)) return false;
            ++text;
        }
    }
    return true;
}

// README.1ST beside vellumix.exe, as the Windows zip holds it.
const char* readme_path()
{
    static char found[MAX_PATH + 16];
    DWORD length = GetModuleFileNameA(nullptr, found, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return "README.1ST beside vellumix.exe";
    while (length > 0 && found[length - 1] != '\\' && found[length - 1] != '/') --length;
    const char name[] = "README.1ST";
    for (DWORD i = 0; i < sizeof name; ++i) found[length + i] = name[i];
    return found;
}

bool screen_seen()
{
    return windows::console_screen_present(); // else the notices go to a log
}

bool is_folder(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool write_output(const char* text)
{
    return write_lines(STD_OUTPUT_HANDLE, text);
}

void write_summary(const char* line)
{
    write_lines(STD_ERROR_HANDLE, line) && write_lines(STD_ERROR_HANDLE, "\n");
}

const entry_system windows_system = {
    "vellumix.exe",
    true, // "/?" asks for the help, as Windows programs take it
    '\\',
    "\"",
    "FILESPEC",
    " --help | /? | --version",
    "any case), in double quotes when it holds a blank:\n"
    "\n"
    "    vellumix.exe *.ZIP\n"
    "    vellumix.exe --new \"D:\\FILES\\NEW UPLOADS\\*.*\"\n",
    "Notices go to the console. A notice that waits ends in \" - press a key\":\n"
    "a key goes on (one byte of standard input when it is redirected; at its\n"
    "end every wait ends at once). Without a console (notices on standard\n"
    "error), nothing waits.\n",
    "VELLUMIX.TXT beside vellumix.exe",
    "is there a blank in it?\n\r"
    "Put it in double quotes, as in: vellumix.exe \"D:\\NEW FILES\\*.*\"",
    readme_path,
    screen_seen,
    is_folder,
    write_output,
    write_summary,
    windows::end_console_line,
    dosview::passed_over_names,
};

} // namespace

int main(int argc, char** argv)
{
    return entry_main(argc, argv, windows_system);
}
