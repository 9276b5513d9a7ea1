#pragma once

// What only tests may do to the exec command table: put a handler of their own in the place
// of a command word's.

#include <string>

#include "Execs.h"

class ExecsTestSeam {
public:
    ExecsTestSeam() = delete;

    /// Replaces the handler of a word the process's table holds; false for any other word.
    static bool replaceHandler(const std::string& word, ExecCommandHandler handler) {
        return Execs::Instance()->replaceHandler(word, handler);
    }
};
