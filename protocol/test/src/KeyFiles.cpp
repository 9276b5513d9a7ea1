#include "KeyFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include "NoFollowFile.h"

const char kTestPassPhrase[] = "quelbrin";
const unsigned int kTestPassPhraseLength = sizeof kTestPassPhrase - 1;

bool WriteTestFile(const char* name, const unsigned char* data, unsigned int length, unsigned int mode) {
    Tarvinox::NoFollowFile file;
    if (!file.Open(name, 0, static_cast<mode_t>(mode))) return false;
    // The mode is set before the old content goes, so a key never sits in a file that
    // others may read.
    const bool written = fchmod(file.Descriptor(), static_cast<mode_t>(mode)) == 0 &&
                         ftruncate(file.Descriptor(), 0) == 0 &&
                         file.Write(reinterpret_cast<const char*>(data), length);
    return file.Close() && written;
}
