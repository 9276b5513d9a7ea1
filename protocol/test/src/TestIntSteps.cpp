/*
 * Checks adding and subtracting one, first on magnitudes with carries and borrows between words,
 * then on signed values passing through zero. The magnitude tests set c up afresh before each step
 * and compare the sign, both indexes, the lengths and the low words. The signed tests load a start
 * value once per group, so there each row expects the outcome of the step before it plus one more.
 */
#include <initializer_list>

#include "IntBench.h"

using Tarvinox::Int;

void TestIntAbsSteps(IntBench& t) {
    Int& c = t.c;
    t.report.Heading("Testing Int::IncrementAbs()");
    struct Row {
        // Puts the value into its start state; the lambdas capture nothing, so they convert to
        // plain function pointers.
        void (*setUp)(Int&);
        int top, low;
        unsigned int bits, wordCount;
        // Expected words from word 0 upwards. The list may run past wordCount to show that a
        // vacated word was cleared.
        std::initializer_list<unsigned int> lowWords;
    };
    // Words are given lowest first. {0xFFFFFFFF, 1} carries once and becomes {0, 2}, which is
    // 2^33: 34 bits, with _low raised to 1 since word 0 is now zero. The last row starts with
    // every bit set and must wrap round to zero with both indexes at 0.
    const Row increments[] = {
        {[](Int& x) { x.PutZero(); }, 0, 0, 1, 1, {1}},
        {[](Int& x) { x.PutOne(); }, 0, 0, 2, 1, {2}},
        {[](Int& x) { SetWords(x, {0xFFFFFFFF}); }, 1, 1, 33, 2, {0, 1}},
        {[](Int& x) { SetWords(x, {0, 1}, 1); }, 1, 0, 33, 2, {1, 1}},
        {[](Int& x) { SetWords(x, {1, 1}); }, 1, 0, 33, 2, {2, 1}},
        {[](Int& x) { SetWords(x, {0xFFFFFFFF, 1}); }, 1, 1, 34, 2, {0, 2}},
        {[](Int& x) { SetWords(x, {0xFFFFFFFF, 0, 1}); }, 2, 1, 65, 3, {0, 1, 1}},
        {[](Int& x) { SetWords(x, {0xFFFFFFFF, 1, 1}); }, 2, 1, 65, 3, {0, 2, 1}},
        {[](Int& x) { SetWords(x, {0xFFFFFFFF, 0xFFFFFFFF, 1}); }, 2, 2, 66, 3, {0, 0, 2}},
        {[](Int& x) { SetAllOnes(x); }, 0, 0, 1, 1, {0}},
    };
    unsigned int number = 1;
    for (const Row& row : increments) {
        row.setUp(c);
        c.IncrementAbs();
        bool ok = c._sign == 0 && c._top == row.top && c._low == row.low && c.Bits() == row.bits &&
                  c.Words() == row.wordCount;
        unsigned int index = 0;
        for (const unsigned int word : row.lowWords) ok = ok && c._words[index++] == word;
        IntReport::Check(ok, " Int::IncrementAbs()", number++, 10);
    }

    t.report.Heading("Testing Int::DecrementAbs()");
    // Stepping down from zero gives magnitude 1 with sign -1, not a wrap to all ones.
    c.PutZero();
    c.DecrementAbs();
    IntReport::Check(c._sign == -1 && c.Bits() == 1 && c.Words() == 1 && c._words[0] == 1, " Int::DecrementAbs()", 1,
                     9);
    c.PutOne();
    c.DecrementAbs();
    IntReport::Check(c._sign == 0 && c.Bits() == 1 && c.Words() == 1 && c._words[0] == 0, " Int::DecrementAbs()", 2,
                     9);
    c.PutTwo();
    c.DecrementAbs();
    IntReport::Check(c._sign == 0 && c.Bits() == 1 && c.Words() == 1 && c._words[0] == 1, " Int::DecrementAbs()", 3,
                     9);
    // {0, 1} borrows from word 1 and leaves {0xFFFFFFFF, 0}, so _top falls to 0 and 32 bits
    // remain. {1, 2} needs no borrow, but word 0 becomes zero and _low rises to 1.
    const Row decrements[] = {
        {[](Int& x) { SetWords(x, {0, 1}, 1); }, 0, 0, 32, 1, {0xFFFFFFFF, 0}},
        {[](Int& x) { SetWords(x, {0, 2}, 1); }, 1, 0, 33, 2, {0xFFFFFFFF, 1}},
        {[](Int& x) { SetWords(x, {1, 2}); }, 1, 1, 34, 2, {0, 2}},
        {[](Int& x) { SetWords(x, {2, 2}); }, 1, 0, 34, 2, {1, 2}},
        {[](Int& x) { SetWords(x, {0, 1, 1}, 1); }, 2, 0, 65, 3, {0xFFFFFFFF, 0, 1}},
    };
    number = 4;
    for (const Row& row : decrements) {
        row.setUp(c);
        c.DecrementAbs();
        bool ok = c._sign == 0 && c._top == row.top && c._low == row.low && c.Bits() == row.bits &&
                  c.Words() == row.wordCount;
        unsigned int index = 0;
        for (const unsigned int word : row.lowWords) ok = ok && c._words[index++] == word;
        IntReport::Check(ok, " Int::DecrementAbs()", number++, 9);
    }
    // At full width there is no borrow, so only word 0 changes, to 0xFFFFFFFE, and the length
    // stays 8224 bits.
    SetAllOnes(c);
    c._low = 0;
    c.DecrementAbs();
    IntReport::Check(c._sign == 0 && c._top == 256 && c._low == 0 && c.Bits() == 8224 && c.Words() == 257 &&
                         c._words[256] == 0xFFFFFFFF && c._words[0] == 0xFFFFFFFE,
                     " Int::DecrementAbs()", 9, 9);
}

void TestIntSignedSteps(IntBench& t) {
    struct Expected {
        int sign;
        unsigned int bits, words, word0;
    };
    const struct {
        const char* heading;
        const char* label;
        unsigned int start;
        void (Int::*step)();
        // Magnitude and sign are listed apart. From -3 upwards the magnitudes run 2, 1, 0, 1, 2,
        // 3, and the sign must already be 0 at zero.
        Expected rows[6];
    } groups[] = {
        {"Testing Int::Increment()",
         " Int::Increment()",
         static_cast<unsigned int>(-3),
         &Int::Increment,
         {{-1, 2, 1, 2}, {-1, 1, 1, 1}, {0, 1, 1, 0}, {0, 1, 1, 1}, {0, 2, 1, 2}, {0, 2, 1, 3}}},
        {"Testing Int:Decrement()",
         " Int::Decrement()",
         3,
         &Int::Decrement,
         {{0, 2, 1, 2}, {0, 1, 1, 1}, {0, 1, 1, 0}, {-1, 1, 1, 1}, {-1, 2, 1, 2}, {-1, 2, 1, 3}}},
    };
    for (const auto& group : groups) {
        t.report.Heading(group.heading);
        // Set once, outside the row loop: the order of the rows is part of the test.
        t.c.PutLong(group.start);
        unsigned int number = 1;
        for (const Expected& row : group.rows) {
            (t.c.*group.step)();
            IntReport::Check(t.c._sign == row.sign && t.c.Bits() == row.bits && t.c.Words() == row.words &&
                                 t.c._words[0] == row.word0,
                             group.label, number++, 6);
        }
    }
}
