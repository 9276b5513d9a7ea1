#include "KeyFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

const char kTestPassPhrase[] = "quelbrin";
const unsigned int kTestPassPhraseLength = sizeof kTestPassPhrase - 1;

bool WriteTestFile(const char* name, const unsigned char* data, unsigned int length, unsigned int mode) {
    const int fd = open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return false;
    // The mode is set before the old content goes, so a key never sits in a file that
    // others may read.
    bool written = fchmod(fd, static_cast<mode_t>(mode)) == 0 && ftruncate(fd, 0) == 0;
    unsigned int done = 0;
    while (written && done < length) {
        const ssize_t count = write(fd, data + done, length - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            written = false;
        } else {
            done += static_cast<unsigned int>(count);
        }
    }
    return close(fd) == 0 && written;
}
