/*
 * Checks add, subtract, multiply, divide and remainder on Int against known words. Each table row
 * says how to prepare c and d and what c must hold; RunRows prepares them, applies the operation
 * to the bench's c and reports the result. signedForm picks the signed or the absolute operation,
 * and both are held to the same expected words. Some rows carry on from the result left by the row
 * before, so the order of the rows matters.
 */
#include <initializer_list>
#include <string>

#include "IntBench.h"

using Tarvinox::Int;

namespace {

/// One row of a two-operand group: c and d set up, the operation, and what c must hold.
struct Row {
    void (*setUpC)(Int& c);
    void (*setUpD)(Int& d, const Int& c);
    // Lowest word first, and possibly longer than wordCount: {63861, 0} with wordCount 1 also
    // checks that the word above was cleared. The list does not own its numbers, so a row must not
    // outlive the call it is written in.
    std::initializer_list<unsigned int> words;
    unsigned int wordCount;
    bool guardChecked = true;
    // A negative value leaves _top unchecked.
    int top = -1;
};

// c stays as the previous row left it, so a row that uses this cannot be moved on its own.
void Keep(Int&) {}
void Itself(Int&, const Int&) {}
void Copied(Int& d, const Int& c) {
    d.Copy(c);
}

void FourLowOnes(Int& c) {
    c.PutZero();
    SetWords(c, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
}
void OnesUnderThrees(Int& c) {
    c.PutZero();
    SetWords(c, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x33333333, 0x22222222, 0x11111111});
}
void TwoWordValue(Int& c) {
    c.PutZero();
    SetWords(c, {0x89ABCDEF, 0x01234567});
}
void OneAndOne(Int& d, const Int&) {
    d.PutZero();
    SetWords(d, {1, 1});
}
void Two(Int& d, const Int&) {
    d.PutTwo();
}

/// c.op(d) for each row, c being the object itself where the row says so.
void RunRows(IntBench& t, const char* heading, const std::string& label, const std::initializer_list<Row>& rows,
             void (*op)(Int& c, const Int& d), bool dIsC(const Row&)) {
    t.report.Heading(heading);
    unsigned int number = 1;
    const unsigned int count = static_cast<unsigned int>(rows.size());
    for (const Row& row : rows) {
        row.setUpC(t.c);
        // c is prepared first because Copied reads it.
        row.setUpD(t.d, t.c);
        // For an Itself row the same object is both operands, so the operation must cope with d
        // changing while c is written.
        op(t.c, dIsC(row) ? t.c : t.d);
        bool ok = t.c.Words() == row.wordCount && (!row.guardChecked || t.c._guard == 0) &&
                  (row.top < 0 || t.c._top == row.top);
        unsigned int index = 0;
        for (const unsigned int word : row.words) ok = ok && t.c._words[index++] == word;
        IntReport::Check(ok, label, number++, count);
    }
}

// Compares function pointers, so only the named Itself marks such a row. The empty lambda in the
// product table looks alike but means that d keeps its last value.
bool OperandIsItself(const Row& row) {
    return row.setUpD == Itself;
}

void AddAbsOp(Int& c, const Int& d) {
    c.AddAbs(d);
}
void AddOp(Int& c, const Int& d) {
    c.Add(d);
}
void SubAbsOp(Int& c, const Int& d) {
    c.SubAbs(d);
}
void SubOp(Int& c, const Int& d) {
    c.Sub(d);
}
void MulAbsOp(Int& c, const Int& d) {
    c.MulAbs(d);
}
void MulOp(Int& c, const Int& d) {
    c.Mul(d);
}
void DivAbsOp(Int& c, const Int& d) {
    c.DivAbs(d);
}
void DivOp(Int& c, const Int& d) {
    c.Div(d);
}
void ModAbsOp(Int& c, const Int& d) {
    c.ModAbs(d);
}
void ModOp(Int& c, const Int& d) {
    c.Mod(d);
}

}  // namespace

// Several rows are built around carries: 2^128 - 1 plus 2 gives 2^128 + 1, the words {1, 0, 0, 0,
// 1}. In the SetAllOnes rows the carry runs out of the top word and is lost, so adding 2 leaves 1.
void TestIntAdditions(IntBench& t, bool signedForm) {
    RunRows(t, signedForm ? "Testing Int::Add()" : "Testing Int:AddAbs()", signedForm ? " Int::Add()" : " Int::AddAbs()",
            {
                {[](Int& c) { c.PutWord(0x5A5A5A5A); }, Itself, {0xB4B4B4B4}, 1},
                {Keep, Itself, {0x69696968, 1}, 2},
                {TwoWordValue, [](Int& d, const Int&) { d.PutWord(0x55555555); }, {0xDF012344, 0x01234567}, 2},
                {TwoWordValue, [](Int& d, const Int&) { d.PutWord(0xAAAAAAAA); }, {0x34567899, 0x01234568}, 2},
                {FourLowOnes, Two, {1, 0, 0, 0, 1}, 5},
                {FourLowOnes, OneAndOne, {0, 1, 0, 0, 1}, 5},
                {OnesUnderThrees, Two, {1, 0, 0, 0x33333334, 0x22222222, 0x11111111}, 6},
                {OnesUnderThrees, OneAndOne, {0, 1, 0, 0x33333334, 0x22222222, 0x11111111}, 6},
                {SetAllOnes, Two, {1}, 1},
                {SetAllOnes, OneAndOne, {0, 1}, 2},
            },
            signedForm ? AddOp : AddAbsOp, OperandIsItself);

    // The value 2^96 + 1: taking 2 away borrows through the zero words and leaves three words of
    // ones with the fourth cleared.
    const auto oneAndThree = [](Int& c) {
        c.PutZero();
        SetWords(c, {1, 0, 0, 1});
    };
    RunRows(t, signedForm ? "Testing Int::Sub()" : "Testing Int::SubAbs()", signedForm ? " Int::Sub()" : " Int::SubAbs()",
            {
                {[](Int& c) { c.PutWord(0xFFFFFFFF); }, [](Int& d, const Int&) { d.PutWord(0xFFFFFFFF); }, {0}, 1},
                {[](Int& c) { c.PutWord(0xFFFFFFFF); }, [](Int& d, const Int&) { d.PutWord(0xDDDDDDDD); }, {0x22222222}, 1},
                {[](Int& c) {
                     c.PutZero();
                     SetWords(c, {0x69696968, 1});
                 },
                 Copied, {0}, 1},
                {[](Int& c) {
                     c.PutZero();
                     SetWords(c, {0x69696968, 1});
                 },
                 [](Int& d, const Int&) { d.PutWord(0xB4B4B4B4); }, {0xB4B4B4B4}, 1},
                {Keep, [](Int& d, const Int&) { d.PutWord(0x5A5A5A5A); }, {0x5A5A5A5A}, 1, false, 0},
                {TwoWordValue, [](Int& d, const Int&) { d.PutWord(0x55555555); }, {0x3456789A, 0x01234567}, 2},
                {oneAndThree, Two, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0}, 3},
                {oneAndThree, OneAndOne, {0, 0xFFFFFFFF, 0xFFFFFFFF, 0}, 3},
            },
            signedForm ? SubOp : SubAbsOp, OperandIsItself);
}

void TestIntProducts(IntBench& t, bool signedForm) {
    // 93492 * 63861 is 5970492612, or 2^32 + 0x63DE7CC4, hence the words {0x63DE7CC4, 1}; the
    // division table takes the same numbers back.
    RunRows(t, signedForm ? "Testing Int::Mul()" : "Testing Int::MulAbs()", signedForm ? " Int::Mul()" : " Int::MulAbs()",
            {
                {[](Int& c) { c.PutWord(93492); }, [](Int& d, const Int&) { d.PutWord(63861); }, {0x63DE7CC4, 1}, 2},
                {[](Int& c) { c.PutString("5555555555"); }, [](Int& d, const Int&) { d.PutString("4444444444"); },
                 {0x6D600DD4, 0x56A9534C, 1}, 3},
                {Keep, [](Int&, const Int&) {}, {0xCA3E8F30, 0xFD887986, 0x62964747, 1}, 4},
            },
            signedForm ? MulOp : MulAbsOp, OperandIsItself);

    // No PutZero: the words above keep the previous product.
    RunRows(t, signedForm ? "Testing Int::Div()" : "Testing Int::DivAbs()", signedForm ? " Int::Div()" : " Int::DivAbs()",
            {
                {[](Int& c) { SetWords(c, {0x63DE7CC4, 1}); }, [](Int& d, const Int&) { d.PutWord(93492); },
                 {63861, 0}, 1},
            },
            signedForm ? DivOp : DivAbsOp, OperandIsItself);

    const std::string modLabel = signedForm ? " Int::Mod()" : " Int::ModAbs()";
    t.report.Heading(signedForm ? "Testing Int::Mod()" : "Testing Int::ModAbs()");
    void (*const mod)(Int&, const Int&) = signedForm ? ModOp : ModAbsOp;
    t.c.PutWord(88888888);
    t.d.PutWord(12345);
    mod(t.c, t.d);
    // 12345 goes into 88888888 7200 times, which makes 88884000 and leaves 4888, a number of 13
    // bits as it lies between 4096 and 8192.
    IntReport::Check(t.c._words[0] == 4888 && t.c.Words() == 1 && t.c.Bits() == 13, modLabel, 1, 2);
    t.c.PutString("55555555555555555555");
    t.d.PutString("444444444444");
    mod(t.c, t.d);
    // 125000000 times 444444444444 is 55555555555500000000, so 55555555 remains.
    IntReport::Check(t.c.Bits() == 26 && t.c._words[0] == 55555555, modLabel, 2, 2);
}
