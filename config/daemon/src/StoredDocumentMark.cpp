#include "StoredDocumentMark.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "AtomicFileWriter.h"
#include "ConfigConstants.h"
#include "FileReader.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("Corvane.StoredDocumentMark");

const std::string kResetPrefix = "reset ";
// A mark is one short line; anything larger is no mark of ours.
constexpr size_t kMaxMarkBytes = 4096;

bool writeMark(const std::string& text) {
    if (AtomicFileWriter::write(CURRENT_CONFIG_BEHIND_PATH, text)) return true;
    const int error = errno;
    logger.zqError("Unable to write %s: %s", CURRENT_CONFIG_BEHIND_PATH.c_str(),
                   std::strerror(error));
    errno = error;
    return false;
}

}  // namespace

bool StoredDocumentMark::set() {
    return writeMark(CURRENT_CONFIG_PATH + " may lack what the device's files hold\n");
}

bool StoredDocumentMark::setReset(const std::string& kind) {
    return writeMark(kResetPrefix + kind + "\n");
}

void StoredDocumentMark::clear() {
    if (unlink(CURRENT_CONFIG_BEHIND_PATH.c_str()) != 0 && errno != ENOENT)
        logger.zqError("Unable to remove %s: %s", CURRENT_CONFIG_BEHIND_PATH.c_str(),
                       std::strerror(errno));
}

bool StoredDocumentMark::present() {
    return access(CURRENT_CONFIG_BEHIND_PATH.c_str(), F_OK) == 0;
}

std::string StoredDocumentMark::pendingReset() {
    std::string text;
    if (!FileReader::read(CURRENT_CONFIG_BEHIND_PATH, text, kMaxMarkBytes)) return "";
    for (const char* kind : {"default", "factory"})
        if (text == kResetPrefix + kind + "\n") return kind;
    return "";
}
