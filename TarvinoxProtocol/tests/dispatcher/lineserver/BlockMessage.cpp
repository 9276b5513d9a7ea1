/*
 * Builds the two block messages from one class, told apart only by the word passed in, and
 * validates the announced size.
 */
#include "BlockMessage.h"

#include <string>

namespace lineserver {

const char* const BlockMessage::kTextWord = "TextBlock";
const char* const BlockMessage::kBinaryWord = "BinaryBlock";

BlockMessage::BlockMessage(const char* word)
    : FixedOrderMessage([] {
          // Static, because the pointer handed to the base outlives the lambda that returns it.
          static const char* const parameterNames[] = {"Marker", "Size", "Value", nullptr};
          return parameterNames;
      }()),
      _word(word) {}

bool BlockMessage::ReadSize(uint64_t limit, uint64_t& size) const {
    if (!Tarvinox::HasValue(*this, "Size")) return false;
    const std::string text = GetParameter("Size");
    // At most 19 digits are let through, and 9999999999999999999 still fits in 64 bits, so stoull
    // cannot overflow. Signs and spaces fail; leading zeros pass, so "007" gives 7.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const uint64_t value = std::stoull(text);
    if (value == 0 || value > limit) return false;
    size = value;
    return true;
}

}  // namespace lineserver

Tarvinox::Message* CreateTextBlockMessage() {
    return new lineserver::BlockMessage(lineserver::BlockMessage::kTextWord);
}

Tarvinox::Message* CreateBinaryBlockMessage() {
    return new lineserver::BlockMessage(lineserver::BlockMessage::kBinaryWord);
}
