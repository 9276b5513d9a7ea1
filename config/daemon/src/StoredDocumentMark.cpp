#include "StoredDocumentMark.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "AtomicFileWriter.h"
#include "ConfigConstants.h"
#include "EmptyMark.h"
#include "FileReader.h"
#include "HeldRoomMark.h"
#include "ZqLogger.h"

namespace {

CZqLogger logger("Corvane.StoredDocumentMark");

const std::string kResetPrefix = "reset ";
// The kinds of reset, the one that does more first: should both marks be found, the reset
// completed is the one that leaves nothing of the other's to do.
const char* const kResetKinds[] = {"factory", "default"};
// A mark is one short line; anything larger is no mark of ours.
constexpr size_t kMaxMarkBytes = 4096;

const HeldRoomMark& mark() {
    static const HeldRoomMark held(CURRENT_CONFIG_BEHIND_PATH, CURRENT_CONFIG_PATH + ".room");
    return held;
}

// Where the mark of a reset of the kind `kind` lies on a storage that had no room left for
// the mark's text: an empty file, whose name tells the kind.
std::string emptyResetMarkPath(const std::string& kind) {
    return CURRENT_CONFIG_PATH + ".reset-" + kind;
}

EmptyMark emptyResetMark(const std::string& kind) {
    return EmptyMark(emptyResetMarkPath(kind));
}

// Removes the empty marks of the resets of every kind but `kept`.
void clearEmptyResetMarks(const std::string& kept = "") {
    for (const char* kind : kResetKinds)
        if (kind != kept) emptyResetMark(kind).clear();
}

// Writes `text` over the mark already there without taking new room from the storage: in
// place, or, where the mark holds no room for it (one made on a full storage, a reset's
// empty mark), as an empty file, which is no reset's either. What a reset freed stays for
// the factory document.
bool rewriteWithoutRoom(const std::string& text) {
    const EmptyMark plain(CURRENT_CONFIG_BEHIND_PATH);
    return mark().rewrite(text) ||
           ((AtomicFileWriter::noRoom(errno) || !plain.made()) && plain.set());
}

}  // namespace

bool StoredDocumentMark::set() {
    // A reset's mark gives way only once the document it resets is gone: until then the
    // next start must complete the reset, never apply that document again.
    const std::string reset = pendingReset();
    struct stat st;
    if (!reset.empty() && lstat(CURRENT_CONFIG_PATH.c_str(), &st) == 0) {
        logger.zqError("A %s reset is pending: its mark stays until the reset completes",
                       reset.c_str());
        errno = EBUSY;
        return false;
    }
    const std::string text = CURRENT_CONFIG_PATH + " may lack what the device's files hold\n";
    if (!(present() ? rewriteWithoutRoom(text) : mark().set(text, HeldRoomMark::Room::Leave)))
        return false;
    clearEmptyResetMarks();
    return true;
}

bool StoredDocumentMark::setReset(const std::string& kind) {
    if (mark().set(kResetPrefix + kind + "\n", HeldRoomMark::Room::Take)) {
        clearEmptyResetMarks();
        return true;
    }
    if (!emptyResetMark(kind).set()) return false;
    logger.zqWarn("No room for the text of the reset's mark: the mark is the empty file %s",
                  emptyResetMarkPath(kind).c_str());
    clearEmptyResetMarks(kind);
    return true;
}

void StoredDocumentMark::clear() {
    mark().clear();
    clearEmptyResetMarks();
}

void StoredDocumentMark::holdRoom() {
    mark().holdRoom();
}

bool StoredDocumentMark::present() {
    if (mark().present()) return true;
    for (const char* kind : kResetKinds)
        if (emptyResetMark(kind).present()) return true;
    return false;
}

std::string StoredDocumentMark::pendingReset() {
    for (const char* kind : kResetKinds)
        if (emptyResetMark(kind).made()) return kind;
    std::string text;
    if (!FileReader::read(CURRENT_CONFIG_BEHIND_PATH, text, kMaxMarkBytes)) return "";
    for (const char* kind : kResetKinds)
        if (text == kResetPrefix + kind + "\n") return kind;
    return "";
}
