#include "StoredDocumentMark.h"

#include "ConfigConstants.h"
#include "FileReader.h"
#include "HeldRoomMark.h"

namespace {

const std::string kResetPrefix = "reset ";
// A mark is one short line; anything larger is no mark of ours.
constexpr size_t kMaxMarkBytes = 4096;

const HeldRoomMark& mark() {
    static const HeldRoomMark held(CURRENT_CONFIG_BEHIND_PATH, CURRENT_CONFIG_PATH + ".room");
    return held;
}

}  // namespace

bool StoredDocumentMark::set() {
    return mark().set(CURRENT_CONFIG_PATH + " may lack what the device's files hold\n",
                      HeldRoomMark::Room::Leave);
}

bool StoredDocumentMark::setReset(const std::string& kind) {
    return mark().set(kResetPrefix + kind + "\n", HeldRoomMark::Room::Take);
}

void StoredDocumentMark::clear() {
    mark().clear();
}

void StoredDocumentMark::holdRoom() {
    mark().holdRoom();
}

bool StoredDocumentMark::present() {
    return mark().present();
}

std::string StoredDocumentMark::pendingReset() {
    std::string text;
    if (!FileReader::read(CURRENT_CONFIG_BEHIND_PATH, text, kMaxMarkBytes)) return "";
    for (const char* kind : {"default", "factory"})
        if (text == kResetPrefix + kind + "\n") return kind;
    return "";
}
