/*
 * Joins the words of one option's value and tracks its pending state.
 */
#include "TarvinoxArg.h"

void TarvinoxArg::Reset() {
    _text.clear();
    Init();
}

void TarvinoxArg::Init() {
    _type = kNone;
    _quoted = false;
}

void TarvinoxArg::Append(const std::string& word) {
    if (!_text.empty()) _text += ' ';
    _text += word;
}
