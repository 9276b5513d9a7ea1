#include "StoreRehash.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "AtomicFileWriter.h"
#include "CertificatePaths.h"
#include "CommandRunner.h"
#include "ConfigConstants.h"
#include "PathRemover.h"
#include "StoreTrust.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("CertificateConfigSink");

const char* const kRehashProgram = "/usr/bin/c_rehash";

}  // namespace

bool StoreRehash::mark() {
    if (AtomicFileWriter::writeOwnName(STORE_REHASH_MARK_PATH, "c_rehash " + CERTS_PATH + "\n"))
        return true;
    logger.zqError("Cannot mark the store's hash links as changing (%s): %s",
                   STORE_REHASH_MARK_PATH.c_str(), std::strerror(errno));
    return false;
}

bool StoreRehash::run() {
    if (CommandRunner::run({kRehashProgram, CERTS_PATH}) != 0) {
        logger.zqError("c_rehash of %s failed; the next start rehashes the store",
                       CERTS_PATH.c_str());
        return false;
    }
    // c_rehash ends with 0 also when it could not make a link.
    std::vector<std::string> unlinked;
    if (!StoreTrust::complete(CERTS_PATH, unlinked)) {
        logger.zqError("After c_rehash of %s, %zu certificate file(s) are not found through "
                       "hash links, the first %s; the next start rehashes the store",
                       CERTS_PATH.c_str(), unlinked.size(), unlinked.front().c_str());
        return false;
    }
    // The links are on the storage before the mark is gone from it.
    if (AtomicFileWriter::syncFolder(CERTS_PATH) && PathRemover::remove(STORE_REHASH_MARK_PATH))
        AtomicFileWriter::syncFolder(DATA_DIR + CERTS_DIR);
    return true;
}

bool StoreRehash::completeLeftOver() {
    struct stat st;
    if (lstat(STORE_REHASH_MARK_PATH.c_str(), &st) != 0 && errno == ENOENT) return true;
    logger.zqWarn("A rehash of %s was cut short; rehashing the store", CERTS_PATH.c_str());
    return run();
}
