/*
 * Rebuilds the store's hash links under a mark that outlives a crash. A caller sets the mark,
 * changes the store and then calls run, which clears the mark only after the links have been
 * checked and synced. At a start, completeLeftOver finds a mark still lying there and goes through
 * the same run.
 */
#include "StoreRehash.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "AtomicFileWriter.h"
#include "CertificatePaths.h"
#include "CommandRunner.h"
#include "ConfigConstants.h"
#include "EmptyMark.h"
#include "StoreTrust.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("CertificateConfigSink");

const char* const kRehashProgram = "/usr/bin/c_rehash";

const EmptyMark& rehashMark() {
    // Built at the first call and shared by the three methods, so they act on the same file.
    static const EmptyMark mark(STORE_REHASH_MARK_PATH);
    return mark;
}

}  // namespace

bool StoreRehash::mark() {
    if (rehashMark().set()) return true;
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
        // front() has an element here: StoreTrust::complete returns false only with a name listed,
        // the folder itself when it cannot be opened.
        logger.zqError("After c_rehash of %s, %zu certificate file(s) are not found through "
                       "hash links, the first %s; the next start rehashes the store",
                       CERTS_PATH.c_str(), unlinked.size(), unlinked.front().c_str());
        return false;
    }
    // The links are on the storage before the mark is gone from it.
    if (AtomicFileWriter::syncFolder(CERTS_PATH)) rehashMark().clear();
    return true;
}

bool StoreRehash::completeLeftOver() {
    // No mark means no pass was cut short, and the start is spared a needless rehash.
    if (!rehashMark().present()) return true;
    logger.zqWarn("A rehash of %s was cut short; rehashing the store", CERTS_PATH.c_str());
    return run();
}
