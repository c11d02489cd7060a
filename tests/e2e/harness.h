// Running the real vellumix as a process in a temporary directory, either
// without a terminal (notices on standard error) or under a pseudo-terminal
// that answers key waits, with stand-in extractors that the test writes.
#ifndef VELLUMIX_E2E_HARNESS_H
#define VELLUMIX_E2E_HARNESS_H

#include <functional>
#include <map>
#include <string>
#include <vector>

struct outcome {
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;   // the signal that ended it
    std::string screen; // what reached the console
    std::string output; // standard output (run without a terminal only)
    unsigned terminal_flags = 0; // the terminal's c_lflag after the run (under a terminal)
};

// True when the kernel keeps users from hard-linking files that they do not
// own (fs.protected_hardlinks is 1). Without that, a run as root writes no
// list in a folder that other users can write.
bool kernel_protects_hard_links();

class workspace {
public:
    workspace();
    ~workspace();
    workspace(const workspace&) = delete;
    workspace& operator=(const workspace&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& name) const { return root_ + "/" + name; }

    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    void make_directory(const std::string& name) const;
    std::string dos_attribute(const std::string& name) const; // user.DOSATTRIB, "" if none

    // Puts the compiled stand-in extractor at name (relative to root): it
    // records its argument words in args.log in the working directory and
    // leaves the archive's content as FILE_ID.DIZ (see stand_in.cpp).
    void stand_in_extractor(const std::string& name) const;

    // Runs vellumix with arguments in the root directory. input is standard
    // input (a pipe that then closes). environment adds to or replaces the
    // test environment; a value "<unset>" removes the variable.
    outcome run(const std::vector<std::string>& arguments, const std::string& input = "",
                const std::map<std::string, std::string>& environment = {},
                long file_size_limit = -1) const;

    // Runs vellumix under a pseudo-terminal. Each time the console output
    // grows, on_output is called with all of it so far, the master side (to
    // write keys to) and the child's process id. With a log name, standard
    // output and standard error go to that file under root, as with
    // "> log 2>&1", and on_output sees the log as it grows.
    outcome run_in_terminal(const std::vector<std::string>& arguments,
                            const std::function<void(const std::string&, int, int)>& on_output,
                            const std::map<std::string, std::string>& environment = {},
                            const std::string& log = "") const;

    // The same with dash running script under the pseudo-terminal, the
    // program's path in $VELLUMIX.
    outcome run_script_in_terminal(const std::string& script,
                                   const std::function<void(const std::string&, int, int)>& on_output,
                                   const std::map<std::string, std::string>& environment = {}) const;

    // Makes the workspace the user uid's and runs every later run as that
    // user (with that group), as root can, from a copy of the program inside
    // the workspace (the build folder may be closed to that user); false when
    // it cannot.
    bool run_as(unsigned uid);

private:
    outcome drive_terminal(const std::vector<std::string>& words,
                           const std::function<void(const std::string&, int, int)>& on_output,
                           const std::map<std::string, std::string>& environment,
                           const std::string& log = "") const;
    std::string root_;
    long uid_ = -1;
    std::string program_ = VELLUMIX_PROGRAM; // a copy inside the workspace once run_as is used
};

#endif
