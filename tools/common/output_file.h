// The one way the tools write a user's file: beside the file the path
// names, under a temporary name of its own (".NAME.XXXXXX", unique, so runs
// side by side never share one and no other file is taken over), renamed
// onto it only when every byte was written. A symbolic link is followed, so
// the file it names is replaced and the link stays (a link that names no
// file yet: that file is created where the link points); a path that names
// something other than a regular file (a device, a pipe) is written
// directly. A signal that ends the program (guardTemporaries) or a failed
// write ends in one clean-up: the temporaries go, the old files stay.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <sys/types.h>

// What a path names, to tell whether two paths are one file or one stream:
// the file's identity when it exists (a character device by the device it
// names, so /dev/stdout and /dev/tty meet the terminal itself), else its
// folder's identity and its name.
struct PathIdentity {
    bool exists = false;
    bool regular = false;
    mode_t kind = 0; // S_IFMT bits of what exists
    dev_t device = 0;
    ino_t inode = 0;
    std::string name; // last component, for a file that does not exist
};

PathIdentity identify(const std::string& path);
PathIdentity identifyDescriptor(int fd); // what an open descriptor writes to
bool sameFile(const PathIdentity& a, const PathIdentity& b);

// From here on SIGINT, SIGTERM and SIGHUP remove the temporaries in the
// making and end the program as the signal would have (one ignored by
// whoever started the program stays ignored); SIGXFSZ is ignored, so that
// a write past a file-size limit fails and takes the program's error path.
void guardTemporaries();

// Where an output goes, for a program that hands the path to another
// writer: the temporary is made (empty, with the mode the target has or a
// new file would get); whoever writes it removes it unless it is renamed.
struct OutputPath {
    std::string target;    // the file that takes the output in the end
    std::string temporary; // what is written; the target itself when direct
    bool direct = false;
    int error = 0; // errno when no temporary file could be made (temporary is then empty)
};
OutputPath outputPath(const std::string& path);

// An output written through stdio: open, write, finish, then commit (the
// rename) or discard. Every write is checked; the first failure is kept.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&& other) noexcept;
    ~OutputFile() { discard(); }

    bool open(const std::string& path);
    void openStdout(); // written directly, named "standard output"
    std::FILE* file() const { return file_; }
    bool write(const void* bytes, size_t size);
    bool failed() const; // a write or the stream has failed
    // Flushes and closes; true when every byte was written.
    bool finish();
    // The temporary takes the target's name (a direct output is already there).
    bool commit();
    void discard();

    bool direct() const { return direct_; }
    const std::string& target() const { return target_; }
    void retarget(const std::string& target) { target_ = target; }
    int error() const { return error_; }

private:
    std::string target_; // the path written at the end (symbolic links followed)
    std::string temporary_;
    std::FILE* file_ = nullptr;
    bool direct_ = false;
    int pending_ = -1; // slot of the temporary name for the signal handler
    int error_ = 0;    // errno of the first failure
};
