#include "StoredDocumentMark.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "AtomicFileWriter.h"
#include "ConfigConstants.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("Corvane.StoredDocumentMark");

}  // namespace

bool StoredDocumentMark::set() {
    if (AtomicFileWriter::write(CURRENT_CONFIG_BEHIND_PATH,
                                CURRENT_CONFIG_PATH + " may lack what the device's files hold\n"))
        return true;
    const int error = errno;
    logger.zqError("Unable to write %s: %s", CURRENT_CONFIG_BEHIND_PATH.c_str(),
                   std::strerror(error));
    errno = error;
    return false;
}

void StoredDocumentMark::clear() {
    if (unlink(CURRENT_CONFIG_BEHIND_PATH.c_str()) != 0 && errno != ENOENT)
        logger.zqError("Unable to remove %s: %s", CURRENT_CONFIG_BEHIND_PATH.c_str(),
                       std::strerror(errno));
}

bool StoredDocumentMark::present() {
    return access(CURRENT_CONFIG_BEHIND_PATH.c_str(), F_OK) == 0;
}
