/*
 * Lines of three or more words yield the first word, the unparsed rest and the last word; shorter
 * ones split normally.
 */
#include "ErrorParser.h"

namespace Tarvinox {

void ErrorParser::ParseLine(const std::string& line, std::vector<std::string>& words, int maxWords) {
    std::vector<std::string> scratch;
    IParser::ParseLine(line, scratch, -1);
    if (scratch.size() < 3) {
        IParser::ParseLine(line, words, maxWords);
        return;
    }
    IParser::ParseLine(line, words, 1);
    words.push_back(scratch.back());
}

}  // namespace Tarvinox
