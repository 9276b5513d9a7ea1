// The known answers of the DES tests. The rows are those of the known-answer tables of NIST
// SP 800-17 (Variable Plaintext, Inverse Permutation, Variable Key, Permutation Operation and
// Substitution Table), as the table prints them: key, input text, result. A row is an ECB
// item as it stands, a CBC item with a zero chaining value, and a CFB or OFB item with the
// input text as chaining value and a zero plain text; the result is the cipher text in every
// mode. The triple-DES groups take each row's key three times.
#include "CipherVectors.h"

#include "HexBytes.h"

namespace {

/// A row of a known-answer table.
struct KnownAnswer {
    // Eight bytes, of which DES uses the upper seven bits each; the lowest bit is for parity. A
    // key byte of 01 therefore adds nothing to the effective key and only keeps the number of set
    // bits odd.
    ByteString<8> key;
    /// The key three times: the triple-DES form of the row.
    ByteString<24> triple;
    // The block that goes into the block cipher. Whether a test passes it as plain text or as
    // chaining value depends on the mode: the ECB and CBC constants below call it PLAIN, the CFB
    // and OFB constants call it IV where it changes from row to row.
    ByteString<8> text;
    // The block that comes out of the block cipher for this key and text. The CIPHER constants of
    // the eight groups all point into this field, because each mode is fed in a way that leaves
    // the block cipher's output unchanged.
    ByteString<8> result;
};

// The parameter type char[17] means 16 hexadecimal digits and the terminating zero, so a row with
// a digit too few or too many does not compile. Being constexpr, the function lets the tables be
// built by the compiler, with no start-up code and no order of initialisation to think about.
constexpr KnownAnswer Row(const char (&key)[17], const char (&text)[17], const char (&result)[17]) {
    // The empty braces zero the triple key for the moment; a constexpr object must start with all
    // its members set. The loop then overwrites all 24 bytes.
    KnownAnswer row{FromHex(key), {}, FromHex(text), FromHex(result)};
    // The index modulo 8 walks the key three times: bytes 0, 8 and 16 all take key byte 0, and
    // byte 23 takes key byte 7. Triple DES encrypts, decrypts and encrypts, so with three equal
    // keys the first two steps cancel and the result is that of single DES. That is what lets one
    // row serve both ciphers.
    for (unsigned int i = 0; i < 24; ++i) row.triple.data[i] = row.key.data[i % 8];
    return row;
}

// Variable Plaintext, entries 1 to 64.
constexpr KnownAnswer kVariablePlaintext[64] = {
    Row("0101010101010101", "8000000000000000", "95F8A5E5DD31D900"),
    Row("0101010101010101", "4000000000000000", "DD7F121CA5015619"),
    Row("0101010101010101", "2000000000000000", "2E8653104F3834EA"),
    Row("0101010101010101", "1000000000000000", "4BD388FF6CD81D4F"),
    Row("0101010101010101", "0800000000000000", "20B9E767B2FB1456"),
    Row("0101010101010101", "0400000000000000", "55579380D77138EF"),
    Row("0101010101010101", "0200000000000000", "6CC5DEFAAF04512F"),
    Row("0101010101010101", "0100000000000000", "0D9F279BA5D87260"),
    Row("0101010101010101", "0080000000000000", "D9031B0271BD5A0A"),
    Row("0101010101010101", "0040000000000000", "424250B37C3DD951"),
    Row("0101010101010101", "0020000000000000", "B8061B7ECD9A21E5"),
    Row("0101010101010101", "0010000000000000", "F15D0F286B65BD28"),
    Row("0101010101010101", "0008000000000000", "ADD0CC8D6E5DEBA1"),
    Row("0101010101010101", "0004000000000000", "E6D5F82752AD63D1"),
    Row("0101010101010101", "0002000000000000", "ECBFE3BD3F591A5E"),
    Row("0101010101010101", "0001000000000000", "F356834379D165CD"),
    Row("0101010101010101", "0000800000000000", "2B9F982F20037FA9"),
    Row("0101010101010101", "0000400000000000", "889DE068A16F0BE6"),
    Row("0101010101010101", "0000200000000000", "E19E275D846A1298"),
    Row("0101010101010101", "0000100000000000", "329A8ED523D71AEC"),
    Row("0101010101010101", "0000080000000000", "E7FCE22557D23C97"),
    Row("0101010101010101", "0000040000000000", "12A9F5817FF2D65D"),
    Row("0101010101010101", "0000020000000000", "A484C3AD38DC9C19"),
    Row("0101010101010101", "0000010000000000", "FBE00A8A1EF8AD72"),
    Row("0101010101010101", "0000008000000000", "750D079407521363"),
    Row("0101010101010101", "0000004000000000", "64FEED9C724C2FAF"),
    Row("0101010101010101", "0000002000000000", "F02B263B328E2B60"),
    Row("0101010101010101", "0000001000000000", "9D64555A9A10B852"),
    Row("0101010101010101", "0000000800000000", "D106FF0BED5255D7"),
    Row("0101010101010101", "0000000400000000", "E1652C6B138C64A5"),
    Row("0101010101010101", "0000000200000000", "E428581186EC8F46"),
    Row("0101010101010101", "0000000100000000", "AEB5F5EDE22D1A36"),
    Row("0101010101010101", "0000000080000000", "E943D7568AEC0C5C"),
    Row("0101010101010101", "0000000040000000", "DF98C8276F54B04B"),
    Row("0101010101010101", "0000000020000000", "B160E4680F6C696F"),
    Row("0101010101010101", "0000000010000000", "FA0752B07D9C4AB8"),
    Row("0101010101010101", "0000000008000000", "CA3A2B036DBC8502"),
    Row("0101010101010101", "0000000004000000", "5E0905517BB59BCF"),
    Row("0101010101010101", "0000000002000000", "814EEB3B91D90726"),
    Row("0101010101010101", "0000000001000000", "4D49DB1532919C9F"),
    Row("0101010101010101", "0000000000800000", "25EB5FC3F8CF0621"),
    Row("0101010101010101", "0000000000400000", "AB6A20C0620D1C6F"),
    Row("0101010101010101", "0000000000200000", "79E90DBC98F92CCA"),
    Row("0101010101010101", "0000000000100000", "866ECEDD8072BB0E"),
    Row("0101010101010101", "0000000000080000", "8B54536F2F3E64A8"),
    Row("0101010101010101", "0000000000040000", "EA51D3975595B86B"),
    Row("0101010101010101", "0000000000020000", "CAFFC6AC4542DE31"),
    Row("0101010101010101", "0000000000010000", "8DD45A2DDF90796C"),
    Row("0101010101010101", "0000000000008000", "1029D55E880EC2D0"),
    Row("0101010101010101", "0000000000004000", "5D86CB23639DBEA9"),
    Row("0101010101010101", "0000000000002000", "1D1CA853AE7C0C5F"),
    Row("0101010101010101", "0000000000001000", "CE332329248F3228"),
    Row("0101010101010101", "0000000000000800", "8405D1ABE24FB942"),
    Row("0101010101010101", "0000000000000400", "E643D78090CA4207"),
    Row("0101010101010101", "0000000000000200", "48221B9937748A23"),
    Row("0101010101010101", "0000000000000100", "DD7C0BBD61FAFD54"),
    Row("0101010101010101", "0000000000000080", "2FBC291A570DB5C4"),
    Row("0101010101010101", "0000000000000040", "E07C30D7E4E26E12"),
    Row("0101010101010101", "0000000000000020", "0953E2258E8E90A1"),
    Row("0101010101010101", "0000000000000010", "5B711BC4CEEBF2EE"),
    Row("0101010101010101", "0000000000000008", "CC083F1E6D9E85F6"),
    Row("0101010101010101", "0000000000000004", "D2FD8867D50D2DFE"),
    Row("0101010101010101", "0000000000000002", "06E7EA22CE92708F"),
    Row("0101010101010101", "0000000000000001", "166B40B44ABA4BD6"),
};

// Inverse Permutation, entries 1 to 64: the Variable Plaintext entries with text and result
// exchanged.
struct InverseTable {
    // The array sits in a struct because a function cannot return a plain array, and Inverse has
    // to return the whole table.
    KnownAnswer rows[64];
    // Lets the table be indexed like the plain arrays beside it. It returns a reference, not a
    // copy, which matters because the constants below keep pointers into the row; a pointer into a
    // copy would dangle. The index is not checked at run time and has to stay below 64.
    constexpr const KnownAnswer& operator[](unsigned int i) const { return rows[i]; }
};

// Exchanging text and result is valid only because of the key. 0101010101010101 is a weak key of
// DES, under which encrypting and decrypting are the same operation, so encrypting a result gives
// the text back. Entry 1 turns 8000000000000000 into 95F8A5E5DD31D900, and its exchanged form
// expects the reverse. The same step on the Variable Key table would give wrong answers, since its
// keys are not weak.
constexpr InverseTable Inverse() {
    InverseTable table{};
    for (unsigned int i = 0; i < 64; ++i) {
        // Copies the whole row first so that key and triple key come along; the next two lines
        // then replace only what differs.
        table.rows[i] = kVariablePlaintext[i];
        // Reads from kVariablePlaintext and not from the row just copied. Swapping inside the copy
        // would need a spare variable, as this assignment already destroys the text that the next
        // one wants.
        table.rows[i].text = kVariablePlaintext[i].result;
        table.rows[i].result = kVariablePlaintext[i].text;
    }
    return table;
}

// Built by the compiler and kept for the whole run, so the pointers taken into it below stay
// valid. A change to a Variable Plaintext row changes the row with the same index here as well,
// and both groups of constants that use them.
constexpr InverseTable kInversePermutation = Inverse();

// Variable Key, entries 1 to 32 (of 56).
constexpr KnownAnswer kVariableKey[32] = {
    Row("8001010101010101", "0000000000000000", "95A8D72813DAA94D"),
    Row("4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"),
    Row("2001010101010101", "0000000000000000", "7AD16FFB79C45926"),
    Row("1001010101010101", "0000000000000000", "D3746294CA6A6CF3"),
    Row("0801010101010101", "0000000000000000", "809F5F873C1FD761"),
    Row("0401010101010101", "0000000000000000", "C02FAFFEC989D1FC"),
    Row("0201010101010101", "0000000000000000", "4615AA1D33E72F10"),
    Row("0180010101010101", "0000000000000000", "2055123350C00858"),
    Row("0140010101010101", "0000000000000000", "DF3B99D6577397C8"),
    Row("0120010101010101", "0000000000000000", "31FE17369B5288C9"),
    Row("0110010101010101", "0000000000000000", "DFDD3CC64DAE1642"),
    Row("0108010101010101", "0000000000000000", "178C83CE2B399D94"),
    Row("0104010101010101", "0000000000000000", "50F636324A9B7F80"),
    Row("0102010101010101", "0000000000000000", "A8468EE3BC18F06D"),
    Row("0101800101010101", "0000000000000000", "A2DC9E92FD3CDE92"),
    Row("0101400101010101", "0000000000000000", "CAC09F797D031287"),
    Row("0101200101010101", "0000000000000000", "90BA680B22AEB525"),
    Row("0101100101010101", "0000000000000000", "CE7A24F350E280B6"),
    Row("0101080101010101", "0000000000000000", "882BFF0AA01A0B87"),
    Row("0101040101010101", "0000000000000000", "25610288924511C2"),
    Row("0101020101010101", "0000000000000000", "C71516C29C75D170"),
    Row("0101018001010101", "0000000000000000", "5199C29A52C9F059"),
    Row("0101014001010101", "0000000000000000", "C22F0A294A71F29F"),
    Row("0101012001010101", "0000000000000000", "EE371483714C02EA"),
    Row("0101011001010101", "0000000000000000", "A81FBD448F9E522F"),
    Row("0101010801010101", "0000000000000000", "4F644C92E192DFED"),
    Row("0101010401010101", "0000000000000000", "1AFA9A66A6DF92AE"),
    Row("0101010201010101", "0000000000000000", "B3C1CC715CB879D8"),
    Row("0101010180010101", "0000000000000000", "19D032E64AB0BD8B"),
    Row("0101010140010101", "0000000000000000", "3CFAA7A7DC8720DC"),
    Row("0101010120010101", "0000000000000000", "B7265F7F447AC6F3"),
    Row("0101010110010101", "0000000000000000", "9DB73B3C0D163F54"),
};

// Permutation Operation, entries 1 to 32.
constexpr KnownAnswer kPermutationOperation[32] = {
    Row("1046913489980131", "0000000000000000", "88D55E54F54C97B4"),
    Row("1007103489988020", "0000000000000000", "0C0CC00C83EA48FD"),
    Row("10071034C8980120", "0000000000000000", "83BC8EF3A6570183"),
    Row("1046103489988020", "0000000000000000", "DF725DCAD94EA2E9"),
    Row("1086911519190101", "0000000000000000", "E652B53B550BE8B0"),
    Row("1086911519580101", "0000000000000000", "AF527120C485CBB0"),
    Row("5107B01519580101", "0000000000000000", "0F04CE393DB926D5"),
    Row("1007B01519190101", "0000000000000000", "C9F00FFC74079067"),
    Row("3107915498080101", "0000000000000000", "7CFD82A593252B4E"),
    Row("3107919498080101", "0000000000000000", "CB49A2F9E91363E3"),
    Row("10079115B9080140", "0000000000000000", "00B588BE70D23F56"),
    Row("3107911598080140", "0000000000000000", "406A9A6AB43399AE"),
    Row("1007D01589980101", "0000000000000000", "6CB773611DCA9ADA"),
    Row("9107911589980101", "0000000000000000", "67FD21C17DBB5D70"),
    Row("9107D01589190101", "0000000000000000", "9592CB4110430787"),
    Row("1007D01598980120", "0000000000000000", "A6B7FF68A318DDD3"),
    Row("1007940498190101", "0000000000000000", "4D102196C914CA16"),
    Row("0107910491190401", "0000000000000000", "2DFA9F4573594965"),
    Row("0107910491190101", "0000000000000000", "B46604816C0E0774"),
    Row("0107940491190401", "0000000000000000", "6E7E6221A4F34E87"),
    Row("19079210981A0101", "0000000000000000", "AA85E74643233199"),
    Row("1007911998190801", "0000000000000000", "2E5A19DB4D1962D6"),
    Row("10079119981A0801", "0000000000000000", "23A866A809D30894"),
    Row("1007921098190101", "0000000000000000", "D812D961F017D320"),
    Row("100791159819010B", "0000000000000000", "055605816E58608F"),
    Row("1004801598190101", "0000000000000000", "ABD88E8B1B7716F1"),
    Row("1004801598190102", "0000000000000000", "537AC95BE69DA1E1"),
    Row("1004801598190108", "0000000000000000", "AED0F6AE3C25CDD8"),
    Row("1002911598100104", "0000000000000000", "B3E35A5EE53E7B8D"),
    Row("1002911598190104", "0000000000000000", "61C79C71921A2EF8"),
    Row("1002911598100201", "0000000000000000", "E2F5728F0995013C"),
    Row("1002911698100101", "0000000000000000", "1AEAC39A61F0A464"),
};

// Substitution Table, entries 1 to 16 (of 19).
constexpr KnownAnswer kSubstitutionTable[16] = {
    Row("7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"),
    Row("0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"),
    Row("07A1133E4A0B2686", "0248D43806F67172", "868EBB51CAB4599A"),
    Row("3849674C2602319E", "51454B582DDF440A", "7178876E01F19B2A"),
    Row("04B915BA43FEB5B6", "42FD443059577FA2", "AF37FB421F8C4095"),
    Row("0113B970FD34F2CE", "059B5E0851CF143A", "86A560F10EC6D85B"),
    Row("0170F175468FB5E6", "0756D8E0774761D2", "0CD3DA020021DC09"),
    Row("43297FAD38E373FE", "762514B829BF486A", "EA676B2CB7DB2B7A"),
    Row("07A7137045DA2A16", "3BDD119049372802", "DFD64A815CAF1A0F"),
    Row("04689104C2FD3B2F", "26955F6835AF609A", "5C513C9C4886C088"),
    Row("37D06BB516CB7546", "164D5E404F275232", "0A2AEEAE3FF4AB77"),
    Row("1F08260D1AC2465E", "6B056E18759F5CCA", "EF1BF03E5DFA575A"),
    Row("584023641ABA6176", "004BD6EF09176062", "88BF0DB6D70DEE56"),
    Row("025816164629B007", "480D39006EE762F2", "A1F9915541020B56"),
    Row("49793EBC79B3258F", "437540C8698F3CFA", "6FBF1CAFCFFD0556"),
    Row("4FB05E1515AB73A7", "072D43A077075292", "2F22E49BAB7CA1AC"),
};

// One block serves as plain text and as chaining value wherever a group needs zeros, so many
// constants below share this address. Tests must treat it as read only, and comparing pointers
// cannot tell one role from another.
constexpr ByteString<8> kDesZeroBlock{};

// The varying-keys test. The cipher text was made by
//   printf '7391046285173958KQWMZRTX' | xxd -p -c 24           (the key in hexadecimal)
//   (printf 'The quick brown fox jumped over the lazy dog'; printf '\0\0\0\0') |
//       openssl enc -des-ede3 -nopad -K 373339313034363238353137333935384b51574d5a525458
const unsigned char kVaryingKeysKey[] = "7391046285173958KQWMZRTX";
// The sentence has 44 characters and the array 48 bytes, so the language fills the last four with
// zeros. That makes six whole blocks of 8 and matches the four zero bytes which the command above
// appends. A longer sentence needs a larger array, a multiple of 8, and a new cipher text.
const unsigned char kVaryingKeysText[48] = "The quick brown fox jumped over the lazy dog";
// The two literals join into 96 digits, which give 48 bytes, the same length as the text, because
// no padding block is added. Upper and lower case digits both occur in this file, so FromHex has
// to take either.
constexpr auto kVaryingKeysCipher = FromHex(
    "83adbc54202dd22be5532d7de278efa16073c877fec3f3cd"
    "c407157a85d7f664345432759e95317889763b7e826001ef");

}  // namespace

// The word extern is needed because a const at namespace scope is otherwise private to its file.
// The key behind it has 24 bytes in use and a terminating zero as the 25th. Unlike the triple keys
// of the tables, its three parts differ, so a cipher that used one part three times, or took them
// in the wrong order, would give another result.
extern const unsigned char* const DES3_ECB_XX_KEY1 = kVaryingKeysKey;
// Points at all 48 bytes, the four zeros at the end included. Taking the length with a string
// function would stop at 44, which is no multiple of the 8-byte block.
extern const unsigned char* const DES3_ECB_XX_PLAIN1 = kVaryingKeysText;
// These three vectors are not among the items DesItems returns; a test of varying keys has to name
// them itself. The six blocks are independent of each other in ECB, so a difference in one 8-byte
// piece points to that block alone.
extern const unsigned char* const DES3_ECB_XX_CIPHER1 = kVaryingKeysCipher.data;

// The known-answer vectors of each group, named by cipher, mode, table and role, and
// numbered by row where the role changes from row to row.

// DES-ECB
extern const unsigned char* const DES_ECB_VP_KEY = kVariablePlaintext[0].key.data;
// The Variable Plaintext rows share one key, so one KEY constant covers four texts. Rows 0 to 3
// move a single set bit from the top downwards: 80, 40, 20 and 10 in the first byte. Constant
// numbers start at 1 and row indexes at 0, so PLAIN1 is row 0.
extern const unsigned char* const DES_ECB_VP_PLAIN1 = kVariablePlaintext[0].text.data;
extern const unsigned char* const DES_ECB_VP_PLAIN2 = kVariablePlaintext[1].text.data;
extern const unsigned char* const DES_ECB_VP_PLAIN3 = kVariablePlaintext[2].text.data;
extern const unsigned char* const DES_ECB_VP_PLAIN4 = kVariablePlaintext[3].text.data;
// The four results have to stay in step with the four texts above: CIPHER1 is 95F8A5E5DD31D900,
// the encryption of 8000000000000000. Shifting one index here and not there would make a correct
// cipher fail.
extern const unsigned char* const DES_ECB_VP_CIPHER1 = kVariablePlaintext[0].result.data;
extern const unsigned char* const DES_ECB_VP_CIPHER2 = kVariablePlaintext[1].result.data;
extern const unsigned char* const DES_ECB_VP_CIPHER3 = kVariablePlaintext[2].result.data;
extern const unsigned char* const DES_ECB_VP_CIPHER4 = kVariablePlaintext[3].result.data;
// Starts at row 16, because rows 0 to 15 of the underlying table serve the Variable Plaintext
// items of the four single-DES modes. Between them the two tables use each of the 64 underlying
// rows once: 0 to 15 and 32 to 47 as they stand, 16 to 31 and 48 to 63 exchanged.
extern const unsigned char* const DES_ECB_IP_KEY = kInversePermutation[16].key.data;
// Row 16 shows the exchange: the text is 2B9F982F20037FA9, the result of Variable Plaintext entry
// 17, and the expected cipher text is 0000800000000000, the text of that entry.
extern const unsigned char* const DES_ECB_IP_PLAIN1 = kInversePermutation[16].text.data;
extern const unsigned char* const DES_ECB_IP_PLAIN2 = kInversePermutation[17].text.data;
extern const unsigned char* const DES_ECB_IP_PLAIN3 = kInversePermutation[18].text.data;
extern const unsigned char* const DES_ECB_IP_PLAIN4 = kInversePermutation[19].text.data;
extern const unsigned char* const DES_ECB_IP_CIPHER1 = kInversePermutation[16].result.data;
extern const unsigned char* const DES_ECB_IP_CIPHER2 = kInversePermutation[17].result.data;
extern const unsigned char* const DES_ECB_IP_CIPHER3 = kInversePermutation[18].result.data;
extern const unsigned char* const DES_ECB_IP_CIPHER4 = kInversePermutation[19].result.data;
// Here the roles turn round: the key changes from row to row and the text stays zero, so there are
// four KEY constants and one PLAIN. Row 0 sets the highest bit of the first key byte,
// 8001010101010101, and expects 95A8D72813DAA94D.
extern const unsigned char* const DES_ECB_VK_KEY1 = kVariableKey[0].key.data;
extern const unsigned char* const DES_ECB_VK_KEY2 = kVariableKey[1].key.data;
extern const unsigned char* const DES_ECB_VK_KEY3 = kVariableKey[2].key.data;
extern const unsigned char* const DES_ECB_VK_KEY4 = kVariableKey[3].key.data;
// The rows hold their zero text too, but as it is the same in all of them a single shared block
// stands for it. That fits only as long as the Variable Key rows taken here have a zero text.
extern const unsigned char* const DES_ECB_VK_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES_ECB_VK_CIPHER1 = kVariableKey[0].result.data;
extern const unsigned char* const DES_ECB_VK_CIPHER2 = kVariableKey[1].result.data;
extern const unsigned char* const DES_ECB_VK_CIPHER3 = kVariableKey[2].result.data;
extern const unsigned char* const DES_ECB_VK_CIPHER4 = kVariableKey[3].result.data;
// Again a new key for each row over a zero text, but with many key bits set at once. Row 0
// encrypts zeros under 1046913489980131 to 88D55E54F54C97B4.
extern const unsigned char* const DES_ECB_PO_KEY1 = kPermutationOperation[0].key.data;
extern const unsigned char* const DES_ECB_PO_KEY2 = kPermutationOperation[1].key.data;
extern const unsigned char* const DES_ECB_PO_KEY3 = kPermutationOperation[2].key.data;
extern const unsigned char* const DES_ECB_PO_KEY4 = kPermutationOperation[3].key.data;
extern const unsigned char* const DES_ECB_PO_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES_ECB_PO_CIPHER1 = kPermutationOperation[0].result.data;
extern const unsigned char* const DES_ECB_PO_CIPHER2 = kPermutationOperation[1].result.data;
extern const unsigned char* const DES_ECB_PO_CIPHER3 = kPermutationOperation[2].result.data;
extern const unsigned char* const DES_ECB_PO_CIPHER4 = kPermutationOperation[3].result.data;
// The Substitution Table rows change key, text and result together, so nothing can be shared and
// each role has four constants. Row 0 takes key 7CA110454A1A6E57 and text 01A1D6D039776742 to
// 690F5B0D9A26939B.
extern const unsigned char* const DES_ECB_ST_KEY1 = kSubstitutionTable[0].key.data;
extern const unsigned char* const DES_ECB_ST_KEY2 = kSubstitutionTable[1].key.data;
extern const unsigned char* const DES_ECB_ST_KEY3 = kSubstitutionTable[2].key.data;
extern const unsigned char* const DES_ECB_ST_KEY4 = kSubstitutionTable[3].key.data;
extern const unsigned char* const DES_ECB_ST_PLAIN1 = kSubstitutionTable[0].text.data;
extern const unsigned char* const DES_ECB_ST_PLAIN2 = kSubstitutionTable[1].text.data;
extern const unsigned char* const DES_ECB_ST_PLAIN3 = kSubstitutionTable[2].text.data;
extern const unsigned char* const DES_ECB_ST_PLAIN4 = kSubstitutionTable[3].text.data;
extern const unsigned char* const DES_ECB_ST_CIPHER1 = kSubstitutionTable[0].result.data;
extern const unsigned char* const DES_ECB_ST_CIPHER2 = kSubstitutionTable[1].result.data;
extern const unsigned char* const DES_ECB_ST_CIPHER3 = kSubstitutionTable[2].result.data;
extern const unsigned char* const DES_ECB_ST_CIPHER4 = kSubstitutionTable[3].result.data;

// DES-CBC
extern const unsigned char* const DES_CBC_VP_KEY = kVariablePlaintext[4].key.data;
// CBC goes on where ECB stopped, with rows 4 to 7, so the two modes test different bits. Row 4 is
// text 0800000000000000 and result 20B9E767B2FB1456.
extern const unsigned char* const DES_CBC_VP_PLAIN1 = kVariablePlaintext[4].text.data;
extern const unsigned char* const DES_CBC_VP_PLAIN2 = kVariablePlaintext[5].text.data;
extern const unsigned char* const DES_CBC_VP_PLAIN3 = kVariablePlaintext[6].text.data;
extern const unsigned char* const DES_CBC_VP_PLAIN4 = kVariablePlaintext[7].text.data;
// CBC combines the plain text with the chaining value by exclusive or before encrypting. Zeros
// leave the text as it is, so the ECB answer holds. It holds for the first block of a message
// only: were the second item chained to the first, its text would be combined with
// 20B9E767B2FB1456 and the expected result would no longer fit.
extern const unsigned char* const DES_CBC_VP_IV = kDesZeroBlock.data;
extern const unsigned char* const DES_CBC_VP_CIPHER1 = kVariablePlaintext[4].result.data;
extern const unsigned char* const DES_CBC_VP_CIPHER2 = kVariablePlaintext[5].result.data;
extern const unsigned char* const DES_CBC_VP_CIPHER3 = kVariablePlaintext[6].result.data;
extern const unsigned char* const DES_CBC_VP_CIPHER4 = kVariablePlaintext[7].result.data;
// Rows 20 to 23, the next four exchanged ones after those of ECB. Row 20 encrypts E7FCE22557D23C97
// and expects 0000080000000000, a block with one bit set, so a wrong bit is easy to see in a
// failed comparison.
extern const unsigned char* const DES_CBC_IP_KEY = kInversePermutation[20].key.data;
extern const unsigned char* const DES_CBC_IP_PLAIN1 = kInversePermutation[20].text.data;
extern const unsigned char* const DES_CBC_IP_PLAIN2 = kInversePermutation[21].text.data;
extern const unsigned char* const DES_CBC_IP_PLAIN3 = kInversePermutation[22].text.data;
extern const unsigned char* const DES_CBC_IP_PLAIN4 = kInversePermutation[23].text.data;
extern const unsigned char* const DES_CBC_IP_IV = kDesZeroBlock.data;
extern const unsigned char* const DES_CBC_IP_CIPHER1 = kInversePermutation[20].result.data;
extern const unsigned char* const DES_CBC_IP_CIPHER2 = kInversePermutation[21].result.data;
extern const unsigned char* const DES_CBC_IP_CIPHER3 = kInversePermutation[22].result.data;
extern const unsigned char* const DES_CBC_IP_CIPHER4 = kInversePermutation[23].result.data;
// Rows 4 to 7 cross from the first key byte into the second. Rows 4, 5 and 6 set 08, 04 and 02 in
// byte 0; the next bit down is parity, so row 7 goes on with 80 in byte 1, giving
// 0180010101010101. Seven rows belong to one key byte, not eight.
extern const unsigned char* const DES_CBC_VK_KEY1 = kVariableKey[4].key.data;
extern const unsigned char* const DES_CBC_VK_KEY2 = kVariableKey[5].key.data;
extern const unsigned char* const DES_CBC_VK_KEY3 = kVariableKey[6].key.data;
extern const unsigned char* const DES_CBC_VK_KEY4 = kVariableKey[7].key.data;
// Plain text and chaining value are the same zero block, and their exclusive or is zero again,
// which is the input the table's results were made for. A test that writes into its chaining
// buffer therefore has to work on a copy.
extern const unsigned char* const DES_CBC_VK_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES_CBC_VK_IV = kDesZeroBlock.data;
extern const unsigned char* const DES_CBC_VK_CIPHER1 = kVariableKey[4].result.data;
extern const unsigned char* const DES_CBC_VK_CIPHER2 = kVariableKey[5].result.data;
extern const unsigned char* const DES_CBC_VK_CIPHER3 = kVariableKey[6].result.data;
extern const unsigned char* const DES_CBC_VK_CIPHER4 = kVariableKey[7].result.data;
// Rows 4 and 5 differ in one key byte, 19 against 58 in 1086911519190101 and 1086911519580101, yet
// the results E652B53B550BE8B0 and AF527120C485CBB0 have nothing visible in common. A key that is
// not reloaded between two items therefore shows up at once.
extern const unsigned char* const DES_CBC_PO_KEY1 = kPermutationOperation[4].key.data;
extern const unsigned char* const DES_CBC_PO_KEY2 = kPermutationOperation[5].key.data;
extern const unsigned char* const DES_CBC_PO_KEY3 = kPermutationOperation[6].key.data;
extern const unsigned char* const DES_CBC_PO_KEY4 = kPermutationOperation[7].key.data;
extern const unsigned char* const DES_CBC_PO_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES_CBC_PO_IV = kDesZeroBlock.data;
extern const unsigned char* const DES_CBC_PO_CIPHER1 = kPermutationOperation[4].result.data;
extern const unsigned char* const DES_CBC_PO_CIPHER2 = kPermutationOperation[5].result.data;
extern const unsigned char* const DES_CBC_PO_CIPHER3 = kPermutationOperation[6].result.data;
extern const unsigned char* const DES_CBC_PO_CIPHER4 = kPermutationOperation[7].result.data;
// Row 4 encrypts 42FD443059577FA2 under 04B915BA43FEB5B6 to AF37FB421F8C4095. Key and text both
// change with the number, while the chaining value below is one constant for the four items.
extern const unsigned char* const DES_CBC_ST_KEY1 = kSubstitutionTable[4].key.data;
extern const unsigned char* const DES_CBC_ST_KEY2 = kSubstitutionTable[5].key.data;
extern const unsigned char* const DES_CBC_ST_KEY3 = kSubstitutionTable[6].key.data;
extern const unsigned char* const DES_CBC_ST_KEY4 = kSubstitutionTable[7].key.data;
extern const unsigned char* const DES_CBC_ST_PLAIN1 = kSubstitutionTable[4].text.data;
extern const unsigned char* const DES_CBC_ST_PLAIN2 = kSubstitutionTable[5].text.data;
extern const unsigned char* const DES_CBC_ST_PLAIN3 = kSubstitutionTable[6].text.data;
extern const unsigned char* const DES_CBC_ST_PLAIN4 = kSubstitutionTable[7].text.data;
extern const unsigned char* const DES_CBC_ST_IV = kDesZeroBlock.data;
extern const unsigned char* const DES_CBC_ST_CIPHER1 = kSubstitutionTable[4].result.data;
extern const unsigned char* const DES_CBC_ST_CIPHER2 = kSubstitutionTable[5].result.data;
extern const unsigned char* const DES_CBC_ST_CIPHER3 = kSubstitutionTable[6].result.data;
extern const unsigned char* const DES_CBC_ST_CIPHER4 = kSubstitutionTable[7].result.data;

// DES-CFB
extern const unsigned char* const DES_CFB_VP_KEY = kVariablePlaintext[8].key.data;
// In CFB the block cipher works on the chaining value, so the table's text becomes the IV and the
// plain text stays zero. Row 8 has IV 0080000000000000 and expects D9031B0271BD5A0A.
extern const unsigned char* const DES_CFB_VP_IV1 = kVariablePlaintext[8].text.data;
extern const unsigned char* const DES_CFB_VP_IV2 = kVariablePlaintext[9].text.data;
extern const unsigned char* const DES_CFB_VP_IV3 = kVariablePlaintext[10].text.data;
extern const unsigned char* const DES_CFB_VP_IV4 = kVariablePlaintext[11].text.data;
// The cipher's output is combined with the plain text by exclusive or, so zeros let the output
// through unchanged. This needs feedback of a whole 8-byte block: with 8-bit feedback only the
// first byte of the result would be bound to match.
extern const unsigned char* const DES_CFB_VP_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES_CFB_VP_CIPHER1 = kVariablePlaintext[8].result.data;
extern const unsigned char* const DES_CFB_VP_CIPHER2 = kVariablePlaintext[9].result.data;
extern const unsigned char* const DES_CFB_VP_CIPHER3 = kVariablePlaintext[10].result.data;
extern const unsigned char* const DES_CFB_VP_CIPHER4 = kVariablePlaintext[11].result.data;
extern const unsigned char* const DES_CFB_IP_KEY = kInversePermutation[24].key.data;
// The exchanged rows feed a mixed block in as chaining value and expect a block with one bit set.
// Row 24 has IV 750D079407521363 and result 0000008000000000.
extern const unsigned char* const DES_CFB_IP_IV1 = kInversePermutation[24].text.data;
extern const unsigned char* const DES_CFB_IP_IV2 = kInversePermutation[25].text.data;
extern const unsigned char* const DES_CFB_IP_IV3 = kInversePermutation[26].text.data;
extern const unsigned char* const DES_CFB_IP_IV4 = kInversePermutation[27].text.data;
extern const unsigned char* const DES_CFB_IP_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES_CFB_IP_CIPHER1 = kInversePermutation[24].result.data;
extern const unsigned char* const DES_CFB_IP_CIPHER2 = kInversePermutation[25].result.data;
extern const unsigned char* const DES_CFB_IP_CIPHER3 = kInversePermutation[26].result.data;
extern const unsigned char* const DES_CFB_IP_CIPHER4 = kInversePermutation[27].result.data;
// Rows 8 to 11 set 40, 20, 10 and 08 in the second key byte. Row 8, key 0140010101010101, expects
// DF3B99D6577397C8.
extern const unsigned char* const DES_CFB_VK_KEY1 = kVariableKey[8].key.data;
extern const unsigned char* const DES_CFB_VK_KEY2 = kVariableKey[9].key.data;
extern const unsigned char* const DES_CFB_VK_KEY3 = kVariableKey[10].key.data;
extern const unsigned char* const DES_CFB_VK_KEY4 = kVariableKey[11].key.data;
// Chaining value and plain text are both zero here, so the result depends on the key alone: the
// encrypted zero block, passed through the exclusive or without change.
extern const unsigned char* const DES_CFB_VK_IV = kDesZeroBlock.data;
extern const unsigned char* const DES_CFB_VK_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES_CFB_VK_CIPHER1 = kVariableKey[8].result.data;
extern const unsigned char* const DES_CFB_VK_CIPHER2 = kVariableKey[9].result.data;
extern const unsigned char* const DES_CFB_VK_CIPHER3 = kVariableKey[10].result.data;
extern const unsigned char* const DES_CFB_VK_CIPHER4 = kVariableKey[11].result.data;
// Rows 8 and 9 are neighbours that differ only in the fourth key byte, 54 against 94, with results
// 7CFD82A593252B4E and CB49A2F9E91363E3. An old key left in the cipher would return the first
// result twice.
extern const unsigned char* const DES_CFB_PO_KEY1 = kPermutationOperation[8].key.data;
extern const unsigned char* const DES_CFB_PO_KEY2 = kPermutationOperation[9].key.data;
extern const unsigned char* const DES_CFB_PO_KEY3 = kPermutationOperation[10].key.data;
extern const unsigned char* const DES_CFB_PO_KEY4 = kPermutationOperation[11].key.data;
extern const unsigned char* const DES_CFB_PO_IV = kDesZeroBlock.data;
extern const unsigned char* const DES_CFB_PO_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES_CFB_PO_CIPHER1 = kPermutationOperation[8].result.data;
extern const unsigned char* const DES_CFB_PO_CIPHER2 = kPermutationOperation[9].result.data;
extern const unsigned char* const DES_CFB_PO_CIPHER3 = kPermutationOperation[10].result.data;
extern const unsigned char* const DES_CFB_PO_CIPHER4 = kPermutationOperation[11].result.data;
// CFB runs the block cipher in its encrypting direction for both encryption and decryption, so
// these keys need only the one key schedule. Row 8 has key 07A7137045DA2A16.
extern const unsigned char* const DES_CFB_ST_KEY1 = kSubstitutionTable[8].key.data;
extern const unsigned char* const DES_CFB_ST_KEY2 = kSubstitutionTable[9].key.data;
extern const unsigned char* const DES_CFB_ST_KEY3 = kSubstitutionTable[10].key.data;
extern const unsigned char* const DES_CFB_ST_KEY4 = kSubstitutionTable[11].key.data;
// The changing text of the Substitution Table goes into the chaining value: row 8 passes
// 3BDD119049372802 and expects DFD64A815CAF1A0F. Passing it as plain text over a zero chaining
// value would give a different block.
extern const unsigned char* const DES_CFB_ST_IV1 = kSubstitutionTable[8].text.data;
extern const unsigned char* const DES_CFB_ST_IV2 = kSubstitutionTable[9].text.data;
extern const unsigned char* const DES_CFB_ST_IV3 = kSubstitutionTable[10].text.data;
extern const unsigned char* const DES_CFB_ST_IV4 = kSubstitutionTable[11].text.data;
extern const unsigned char* const DES_CFB_ST_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES_CFB_ST_CIPHER1 = kSubstitutionTable[8].result.data;
extern const unsigned char* const DES_CFB_ST_CIPHER2 = kSubstitutionTable[9].result.data;
extern const unsigned char* const DES_CFB_ST_CIPHER3 = kSubstitutionTable[10].result.data;
extern const unsigned char* const DES_CFB_ST_CIPHER4 = kSubstitutionTable[11].result.data;

// DES-OFB
extern const unsigned char* const DES_OFB_VP_KEY = kVariablePlaintext[12].key.data;
// A single block with zero plain text comes out the same in OFB as in CFB, so the rows are laid
// out in the same way for both. Row 12 has IV 0008000000000000 and expects ADD0CC8D6E5DEBA1.
extern const unsigned char* const DES_OFB_VP_IV1 = kVariablePlaintext[12].text.data;
extern const unsigned char* const DES_OFB_VP_IV2 = kVariablePlaintext[13].text.data;
extern const unsigned char* const DES_OFB_VP_IV3 = kVariablePlaintext[14].text.data;
extern const unsigned char* const DES_OFB_VP_IV4 = kVariablePlaintext[15].text.data;
// OFB makes its key stream from key and chaining value without looking at the plain text. Over
// zeros the cipher text is the key stream itself, which is why the table's result can be compared
// directly.
extern const unsigned char* const DES_OFB_VP_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES_OFB_VP_CIPHER1 = kVariablePlaintext[12].result.data;
extern const unsigned char* const DES_OFB_VP_CIPHER2 = kVariablePlaintext[13].result.data;
extern const unsigned char* const DES_OFB_VP_CIPHER3 = kVariablePlaintext[14].result.data;
extern const unsigned char* const DES_OFB_VP_CIPHER4 = kVariablePlaintext[15].result.data;
extern const unsigned char* const DES_OFB_IP_KEY = kInversePermutation[28].key.data;
// Rows 28 to 31 end the first half of the exchanged table. Row 28 turns IV D106FF0BED5255D7 into
// 0000000800000000, and row 31 turns AEB5F5EDE22D1A36 into 0000000100000000.
extern const unsigned char* const DES_OFB_IP_IV1 = kInversePermutation[28].text.data;
extern const unsigned char* const DES_OFB_IP_IV2 = kInversePermutation[29].text.data;
extern const unsigned char* const DES_OFB_IP_IV3 = kInversePermutation[30].text.data;
extern const unsigned char* const DES_OFB_IP_IV4 = kInversePermutation[31].text.data;
extern const unsigned char* const DES_OFB_IP_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES_OFB_IP_CIPHER1 = kInversePermutation[28].result.data;
extern const unsigned char* const DES_OFB_IP_CIPHER2 = kInversePermutation[29].result.data;
extern const unsigned char* const DES_OFB_IP_CIPHER3 = kInversePermutation[30].result.data;
extern const unsigned char* const DES_OFB_IP_CIPHER4 = kInversePermutation[31].result.data;
// Rows 12 to 15 pass from the second key byte to the third: 0104010101010101 and 0102010101010101,
// then 0101800101010101 and 0101400101010101. The parity bit is skipped again between rows 13 and
// 14.
extern const unsigned char* const DES_OFB_VK_KEY1 = kVariableKey[12].key.data;
extern const unsigned char* const DES_OFB_VK_KEY2 = kVariableKey[13].key.data;
extern const unsigned char* const DES_OFB_VK_KEY3 = kVariableKey[14].key.data;
extern const unsigned char* const DES_OFB_VK_KEY4 = kVariableKey[15].key.data;
// The chaining value stays zero while the key changes. Since OFB moves its chaining value on with
// each block, it has to be set back to zero before each of these items, and the item table
// therefore names it each time.
extern const unsigned char* const DES_OFB_VK_IV = kDesZeroBlock.data;
extern const unsigned char* const DES_OFB_VK_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES_OFB_VK_CIPHER1 = kVariableKey[12].result.data;
extern const unsigned char* const DES_OFB_VK_CIPHER2 = kVariableKey[13].result.data;
extern const unsigned char* const DES_OFB_VK_CIPHER3 = kVariableKey[14].result.data;
extern const unsigned char* const DES_OFB_VK_CIPHER4 = kVariableKey[15].result.data;
// The last four Permutation Operation rows for single DES. Row 12 expects 6CB773611DCA9ADA under
// key 1007D01589980101; rows 16 to 31 are left to the triple-DES groups.
extern const unsigned char* const DES_OFB_PO_KEY1 = kPermutationOperation[12].key.data;
extern const unsigned char* const DES_OFB_PO_KEY2 = kPermutationOperation[13].key.data;
extern const unsigned char* const DES_OFB_PO_KEY3 = kPermutationOperation[14].key.data;
extern const unsigned char* const DES_OFB_PO_KEY4 = kPermutationOperation[15].key.data;
extern const unsigned char* const DES_OFB_PO_IV = kDesZeroBlock.data;
extern const unsigned char* const DES_OFB_PO_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES_OFB_PO_CIPHER1 = kPermutationOperation[12].result.data;
extern const unsigned char* const DES_OFB_PO_CIPHER2 = kPermutationOperation[13].result.data;
extern const unsigned char* const DES_OFB_PO_CIPHER3 = kPermutationOperation[14].result.data;
extern const unsigned char* const DES_OFB_PO_CIPHER4 = kPermutationOperation[15].result.data;
// Rows 12 to 15 are the end of the Substitution Table as kept here. With 16 rows and four modes of
// four rows each, the table is used up, so the triple-DES groups start again at row 0.
extern const unsigned char* const DES_OFB_ST_KEY1 = kSubstitutionTable[12].key.data;
extern const unsigned char* const DES_OFB_ST_KEY2 = kSubstitutionTable[13].key.data;
extern const unsigned char* const DES_OFB_ST_KEY3 = kSubstitutionTable[14].key.data;
extern const unsigned char* const DES_OFB_ST_KEY4 = kSubstitutionTable[15].key.data;
// Row 12 passes 004BD6EF09176062 as chaining value and expects 88BF0DB6D70DEE56. The key of the
// same row, 584023641ABA6176, has to be loaded with it, as all three values change together.
extern const unsigned char* const DES_OFB_ST_IV1 = kSubstitutionTable[12].text.data;
extern const unsigned char* const DES_OFB_ST_IV2 = kSubstitutionTable[13].text.data;
extern const unsigned char* const DES_OFB_ST_IV3 = kSubstitutionTable[14].text.data;
extern const unsigned char* const DES_OFB_ST_IV4 = kSubstitutionTable[15].text.data;
extern const unsigned char* const DES_OFB_ST_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES_OFB_ST_CIPHER1 = kSubstitutionTable[12].result.data;
extern const unsigned char* const DES_OFB_ST_CIPHER2 = kSubstitutionTable[13].result.data;
extern const unsigned char* const DES_OFB_ST_CIPHER3 = kSubstitutionTable[14].result.data;
extern const unsigned char* const DES_OFB_ST_CIPHER4 = kSubstitutionTable[15].result.data;

// DES-EDE-ECB
extern const unsigned char* const DES3_ECB_VP_KEY = kVariablePlaintext[32].triple.data;
// Triple DES takes its texts from the second half of the table, so its rows are not those of
// single DES. Row 32 has text 0000000080000000 and expects E943D7568AEC0C5C. Only the key grows to
// 24 bytes; text and result remain one block of 8.
extern const unsigned char* const DES3_ECB_VP_PLAIN1 = kVariablePlaintext[32].text.data;
extern const unsigned char* const DES3_ECB_VP_PLAIN2 = kVariablePlaintext[33].text.data;
extern const unsigned char* const DES3_ECB_VP_PLAIN3 = kVariablePlaintext[34].text.data;
extern const unsigned char* const DES3_ECB_VP_PLAIN4 = kVariablePlaintext[35].text.data;
extern const unsigned char* const DES3_ECB_VP_CIPHER1 = kVariablePlaintext[32].result.data;
extern const unsigned char* const DES3_ECB_VP_CIPHER2 = kVariablePlaintext[33].result.data;
extern const unsigned char* const DES3_ECB_VP_CIPHER3 = kVariablePlaintext[34].result.data;
extern const unsigned char* const DES3_ECB_VP_CIPHER4 = kVariablePlaintext[35].result.data;
// The field is triple, not key: a test reads 24 bytes from this pointer, and the 8-byte field
// would be read past its end. The exchange still holds, as three equal weak keys act as one.
extern const unsigned char* const DES3_ECB_IP_KEY = kInversePermutation[48].triple.data;
// Row 48 encrypts 1029D55E880EC2D0 and expects 0000000000008000. The ECB items start at 48 because
// rows 32 to 47 are used unexchanged by the four triple-DES modes.
extern const unsigned char* const DES3_ECB_IP_PLAIN1 = kInversePermutation[48].text.data;
extern const unsigned char* const DES3_ECB_IP_PLAIN2 = kInversePermutation[49].text.data;
extern const unsigned char* const DES3_ECB_IP_PLAIN3 = kInversePermutation[50].text.data;
extern const unsigned char* const DES3_ECB_IP_PLAIN4 = kInversePermutation[51].text.data;
extern const unsigned char* const DES3_ECB_IP_CIPHER1 = kInversePermutation[48].result.data;
extern const unsigned char* const DES3_ECB_IP_CIPHER2 = kInversePermutation[49].result.data;
extern const unsigned char* const DES3_ECB_IP_CIPHER3 = kInversePermutation[50].result.data;
extern const unsigned char* const DES3_ECB_IP_CIPHER4 = kInversePermutation[51].result.data;
// Rows 16 to 19 set 20, 10, 08 and 04 in the third key byte, and triple repeats that byte as bytes
// 2, 10 and 18. Row 16 expects 90BA680B22AEB525, the single-DES answer for the key
// 0101200101010101.
extern const unsigned char* const DES3_ECB_VK_KEY1 = kVariableKey[16].triple.data;
extern const unsigned char* const DES3_ECB_VK_KEY2 = kVariableKey[17].triple.data;
extern const unsigned char* const DES3_ECB_VK_KEY3 = kVariableKey[18].triple.data;
extern const unsigned char* const DES3_ECB_VK_KEY4 = kVariableKey[19].triple.data;
extern const unsigned char* const DES3_ECB_VK_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES3_ECB_VK_CIPHER1 = kVariableKey[16].result.data;
extern const unsigned char* const DES3_ECB_VK_CIPHER2 = kVariableKey[17].result.data;
extern const unsigned char* const DES3_ECB_VK_CIPHER3 = kVariableKey[18].result.data;
extern const unsigned char* const DES3_ECB_VK_CIPHER4 = kVariableKey[19].result.data;
// Rows 17 to 19 have keys that are close to each other: 0107910491190401, 0107910491190101 and
// 0107940491190401. Each change is repeated in all three parts of the key, so the parts stay equal
// and the single-DES results stay right.
extern const unsigned char* const DES3_ECB_PO_KEY1 = kPermutationOperation[16].triple.data;
extern const unsigned char* const DES3_ECB_PO_KEY2 = kPermutationOperation[17].triple.data;
extern const unsigned char* const DES3_ECB_PO_KEY3 = kPermutationOperation[18].triple.data;
extern const unsigned char* const DES3_ECB_PO_KEY4 = kPermutationOperation[19].triple.data;
extern const unsigned char* const DES3_ECB_PO_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES3_ECB_PO_CIPHER1 = kPermutationOperation[16].result.data;
extern const unsigned char* const DES3_ECB_PO_CIPHER2 = kPermutationOperation[17].result.data;
extern const unsigned char* const DES3_ECB_PO_CIPHER3 = kPermutationOperation[18].result.data;
extern const unsigned char* const DES3_ECB_PO_CIPHER4 = kPermutationOperation[19].result.data;
// The same rows 0 to 3 as in the single-DES ECB group, this time through the triple key. For equal
// input the two ciphers must agree here, for instance on 690F5B0D9A26939B for row 0, so a failure
// in this group alone points to the triple-DES path.
extern const unsigned char* const DES3_ECB_ST_KEY1 = kSubstitutionTable[0].triple.data;
extern const unsigned char* const DES3_ECB_ST_KEY2 = kSubstitutionTable[1].triple.data;
extern const unsigned char* const DES3_ECB_ST_KEY3 = kSubstitutionTable[2].triple.data;
extern const unsigned char* const DES3_ECB_ST_KEY4 = kSubstitutionTable[3].triple.data;
extern const unsigned char* const DES3_ECB_ST_PLAIN1 = kSubstitutionTable[0].text.data;
extern const unsigned char* const DES3_ECB_ST_PLAIN2 = kSubstitutionTable[1].text.data;
extern const unsigned char* const DES3_ECB_ST_PLAIN3 = kSubstitutionTable[2].text.data;
extern const unsigned char* const DES3_ECB_ST_PLAIN4 = kSubstitutionTable[3].text.data;
extern const unsigned char* const DES3_ECB_ST_CIPHER1 = kSubstitutionTable[0].result.data;
extern const unsigned char* const DES3_ECB_ST_CIPHER2 = kSubstitutionTable[1].result.data;
extern const unsigned char* const DES3_ECB_ST_CIPHER3 = kSubstitutionTable[2].result.data;
extern const unsigned char* const DES3_ECB_ST_CIPHER4 = kSubstitutionTable[3].result.data;

// DES-EDE-CBC
extern const unsigned char* const DES3_CBC_VP_KEY = kVariablePlaintext[36].triple.data;
// Rows 36 to 39 move the set bit through the lower half of the fifth byte. Row 36 has text
// 0000000008000000 and expects CA3A2B036DBC8502.
extern const unsigned char* const DES3_CBC_VP_PLAIN1 = kVariablePlaintext[36].text.data;
extern const unsigned char* const DES3_CBC_VP_PLAIN2 = kVariablePlaintext[37].text.data;
extern const unsigned char* const DES3_CBC_VP_PLAIN3 = kVariablePlaintext[38].text.data;
extern const unsigned char* const DES3_CBC_VP_PLAIN4 = kVariablePlaintext[39].text.data;
// The chaining value is 8 bytes long for triple DES too, because the block size does not grow with
// the key. The same zero block therefore serves both ciphers.
extern const unsigned char* const DES3_CBC_VP_IV = kDesZeroBlock.data;
extern const unsigned char* const DES3_CBC_VP_CIPHER1 = kVariablePlaintext[36].result.data;
extern const unsigned char* const DES3_CBC_VP_CIPHER2 = kVariablePlaintext[37].result.data;
extern const unsigned char* const DES3_CBC_VP_CIPHER3 = kVariablePlaintext[38].result.data;
extern const unsigned char* const DES3_CBC_VP_CIPHER4 = kVariablePlaintext[39].result.data;
// Rows 52 to 55 of the exchanged table. Row 52 encrypts 8405D1ABE24FB942 under the tripled key and
// expects 0000000000000800.
extern const unsigned char* const DES3_CBC_IP_KEY = kInversePermutation[52].triple.data;
extern const unsigned char* const DES3_CBC_IP_PLAIN1 = kInversePermutation[52].text.data;
extern const unsigned char* const DES3_CBC_IP_PLAIN2 = kInversePermutation[53].text.data;
extern const unsigned char* const DES3_CBC_IP_PLAIN3 = kInversePermutation[54].text.data;
extern const unsigned char* const DES3_CBC_IP_PLAIN4 = kInversePermutation[55].text.data;
extern const unsigned char* const DES3_CBC_IP_IV = kDesZeroBlock.data;
extern const unsigned char* const DES3_CBC_IP_CIPHER1 = kInversePermutation[52].result.data;
extern const unsigned char* const DES3_CBC_IP_CIPHER2 = kInversePermutation[53].result.data;
extern const unsigned char* const DES3_CBC_IP_CIPHER3 = kInversePermutation[54].result.data;
extern const unsigned char* const DES3_CBC_IP_CIPHER4 = kInversePermutation[55].result.data;
// Row 20 sets the last usable bit of the third key byte, 0101020101010101, and row 21 the first of
// the fourth, 0101018001010101. Their results are C71516C29C75D170 and 5199C29A52C9F059.
extern const unsigned char* const DES3_CBC_VK_KEY1 = kVariableKey[20].triple.data;
extern const unsigned char* const DES3_CBC_VK_KEY2 = kVariableKey[21].triple.data;
extern const unsigned char* const DES3_CBC_VK_KEY3 = kVariableKey[22].triple.data;
extern const unsigned char* const DES3_CBC_VK_KEY4 = kVariableKey[23].triple.data;
// Both zero inputs point to the same 8 bytes. CBC changes its chaining value while it works, so a
// cipher that did so in place would need a writable copy and not this constant.
extern const unsigned char* const DES3_CBC_VK_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES3_CBC_VK_IV = kDesZeroBlock.data;
extern const unsigned char* const DES3_CBC_VK_CIPHER1 = kVariableKey[20].result.data;
extern const unsigned char* const DES3_CBC_VK_CIPHER2 = kVariableKey[21].result.data;
extern const unsigned char* const DES3_CBC_VK_CIPHER3 = kVariableKey[22].result.data;
extern const unsigned char* const DES3_CBC_VK_CIPHER4 = kVariableKey[23].result.data;
// Rows 20 to 23, with row 20 taking the zero block under 19079210981A0101 to AA85E74643233199. The
// four results are independent, each starting from a zero chaining value.
extern const unsigned char* const DES3_CBC_PO_KEY1 = kPermutationOperation[20].triple.data;
extern const unsigned char* const DES3_CBC_PO_KEY2 = kPermutationOperation[21].triple.data;
extern const unsigned char* const DES3_CBC_PO_KEY3 = kPermutationOperation[22].triple.data;
extern const unsigned char* const DES3_CBC_PO_KEY4 = kPermutationOperation[23].triple.data;
extern const unsigned char* const DES3_CBC_PO_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES3_CBC_PO_IV = kDesZeroBlock.data;
extern const unsigned char* const DES3_CBC_PO_CIPHER1 = kPermutationOperation[20].result.data;
extern const unsigned char* const DES3_CBC_PO_CIPHER2 = kPermutationOperation[21].result.data;
extern const unsigned char* const DES3_CBC_PO_CIPHER3 = kPermutationOperation[22].result.data;
extern const unsigned char* const DES3_CBC_PO_CIPHER4 = kPermutationOperation[23].result.data;
// Rows 4 to 7 serve single-DES CBC as well. A correction to one of these rows therefore reaches
// both groups, and both should be run after it.
extern const unsigned char* const DES3_CBC_ST_KEY1 = kSubstitutionTable[4].triple.data;
extern const unsigned char* const DES3_CBC_ST_KEY2 = kSubstitutionTable[5].triple.data;
extern const unsigned char* const DES3_CBC_ST_KEY3 = kSubstitutionTable[6].triple.data;
extern const unsigned char* const DES3_CBC_ST_KEY4 = kSubstitutionTable[7].triple.data;
extern const unsigned char* const DES3_CBC_ST_PLAIN1 = kSubstitutionTable[4].text.data;
extern const unsigned char* const DES3_CBC_ST_PLAIN2 = kSubstitutionTable[5].text.data;
extern const unsigned char* const DES3_CBC_ST_PLAIN3 = kSubstitutionTable[6].text.data;
extern const unsigned char* const DES3_CBC_ST_PLAIN4 = kSubstitutionTable[7].text.data;
extern const unsigned char* const DES3_CBC_ST_IV = kDesZeroBlock.data;
extern const unsigned char* const DES3_CBC_ST_CIPHER1 = kSubstitutionTable[4].result.data;
extern const unsigned char* const DES3_CBC_ST_CIPHER2 = kSubstitutionTable[5].result.data;
extern const unsigned char* const DES3_CBC_ST_CIPHER3 = kSubstitutionTable[6].result.data;
extern const unsigned char* const DES3_CBC_ST_CIPHER4 = kSubstitutionTable[7].result.data;

// DES-EDE-CFB
extern const unsigned char* const DES3_CFB_VP_KEY = kVariablePlaintext[40].triple.data;
// Rows 40 to 43 start the sixth byte of the text. Row 40 passes 0000000000800000 as chaining value
// and expects 25EB5FC3F8CF0621 over a zero plain text.
extern const unsigned char* const DES3_CFB_VP_IV1 = kVariablePlaintext[40].text.data;
extern const unsigned char* const DES3_CFB_VP_IV2 = kVariablePlaintext[41].text.data;
extern const unsigned char* const DES3_CFB_VP_IV3 = kVariablePlaintext[42].text.data;
extern const unsigned char* const DES3_CFB_VP_IV4 = kVariablePlaintext[43].text.data;
extern const unsigned char* const DES3_CFB_VP_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES3_CFB_VP_CIPHER1 = kVariablePlaintext[40].result.data;
extern const unsigned char* const DES3_CFB_VP_CIPHER2 = kVariablePlaintext[41].result.data;
extern const unsigned char* const DES3_CFB_VP_CIPHER3 = kVariablePlaintext[42].result.data;
extern const unsigned char* const DES3_CFB_VP_CIPHER4 = kVariablePlaintext[43].result.data;
// The key bytes equal those of the Variable Plaintext group just above, since exchanging leaves
// the key alone. The constant exists separately so that each table's items can be read or moved
// without the other's.
extern const unsigned char* const DES3_CFB_IP_KEY = kInversePermutation[56].triple.data;
// Row 56 feeds in 2FBC291A570DB5C4 and expects 0000000000000080, and row 59 feeds in
// 5B711BC4CEEBF2EE and expects 0000000000000010. The set bit is now in the last byte, so a
// comparison that ends early would miss it.
extern const unsigned char* const DES3_CFB_IP_IV1 = kInversePermutation[56].text.data;
extern const unsigned char* const DES3_CFB_IP_IV2 = kInversePermutation[57].text.data;
extern const unsigned char* const DES3_CFB_IP_IV3 = kInversePermutation[58].text.data;
extern const unsigned char* const DES3_CFB_IP_IV4 = kInversePermutation[59].text.data;
extern const unsigned char* const DES3_CFB_IP_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES3_CFB_IP_CIPHER1 = kInversePermutation[56].result.data;
extern const unsigned char* const DES3_CFB_IP_CIPHER2 = kInversePermutation[57].result.data;
extern const unsigned char* const DES3_CFB_IP_CIPHER3 = kInversePermutation[58].result.data;
extern const unsigned char* const DES3_CFB_IP_CIPHER4 = kInversePermutation[59].result.data;
// Rows 24 to 27 finish the fourth key byte with 10, 08, 04 and 02. Row 24, key 0101011001010101,
// expects A81FBD448F9E522F, and row 27, key 0101010201010101, expects B3C1CC715CB879D8.
extern const unsigned char* const DES3_CFB_VK_KEY1 = kVariableKey[24].triple.data;
extern const unsigned char* const DES3_CFB_VK_KEY2 = kVariableKey[25].triple.data;
extern const unsigned char* const DES3_CFB_VK_KEY3 = kVariableKey[26].triple.data;
extern const unsigned char* const DES3_CFB_VK_KEY4 = kVariableKey[27].triple.data;
// With this and the plain text below both zero, the expected block is the encrypted zero block
// under the row's key. It is the same value that ECB would give, which helps when a failure has to
// be traced to the mode or to the cipher.
extern const unsigned char* const DES3_CFB_VK_IV = kDesZeroBlock.data;
extern const unsigned char* const DES3_CFB_VK_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES3_CFB_VK_CIPHER1 = kVariableKey[24].result.data;
extern const unsigned char* const DES3_CFB_VK_CIPHER2 = kVariableKey[25].result.data;
extern const unsigned char* const DES3_CFB_VK_CIPHER3 = kVariableKey[26].result.data;
extern const unsigned char* const DES3_CFB_VK_CIPHER4 = kVariableKey[27].result.data;
// The keys of rows 25 to 27 are equal up to the last byte, which is 01, 02 and 08. A key cut short
// by one byte would still tell most keys apart, but these three would then give one result instead
// of ABD88E8B1B7716F1, 537AC95BE69DA1E1 and AED0F6AE3C25CDD8.
extern const unsigned char* const DES3_CFB_PO_KEY1 = kPermutationOperation[24].triple.data;
extern const unsigned char* const DES3_CFB_PO_KEY2 = kPermutationOperation[25].triple.data;
extern const unsigned char* const DES3_CFB_PO_KEY3 = kPermutationOperation[26].triple.data;
extern const unsigned char* const DES3_CFB_PO_KEY4 = kPermutationOperation[27].triple.data;
extern const unsigned char* const DES3_CFB_PO_IV = kDesZeroBlock.data;
extern const unsigned char* const DES3_CFB_PO_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES3_CFB_PO_CIPHER1 = kPermutationOperation[24].result.data;
extern const unsigned char* const DES3_CFB_PO_CIPHER2 = kPermutationOperation[25].result.data;
extern const unsigned char* const DES3_CFB_PO_CIPHER3 = kPermutationOperation[26].result.data;
extern const unsigned char* const DES3_CFB_PO_CIPHER4 = kPermutationOperation[27].result.data;
// Rows 8 to 11, shared with single-DES CFB. Row 11 combines key 1F08260D1AC2465E with chaining
// value 6B056E18759F5CCA and expects EF1BF03E5DFA575A.
extern const unsigned char* const DES3_CFB_ST_KEY1 = kSubstitutionTable[8].triple.data;
extern const unsigned char* const DES3_CFB_ST_KEY2 = kSubstitutionTable[9].triple.data;
extern const unsigned char* const DES3_CFB_ST_KEY3 = kSubstitutionTable[10].triple.data;
extern const unsigned char* const DES3_CFB_ST_KEY4 = kSubstitutionTable[11].triple.data;
extern const unsigned char* const DES3_CFB_ST_IV1 = kSubstitutionTable[8].text.data;
extern const unsigned char* const DES3_CFB_ST_IV2 = kSubstitutionTable[9].text.data;
extern const unsigned char* const DES3_CFB_ST_IV3 = kSubstitutionTable[10].text.data;
extern const unsigned char* const DES3_CFB_ST_IV4 = kSubstitutionTable[11].text.data;
extern const unsigned char* const DES3_CFB_ST_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES3_CFB_ST_CIPHER1 = kSubstitutionTable[8].result.data;
extern const unsigned char* const DES3_CFB_ST_CIPHER2 = kSubstitutionTable[9].result.data;
extern const unsigned char* const DES3_CFB_ST_CIPHER3 = kSubstitutionTable[10].result.data;
extern const unsigned char* const DES3_CFB_ST_CIPHER4 = kSubstitutionTable[11].result.data;

// DES-EDE-OFB
extern const unsigned char* const DES3_OFB_VP_KEY = kVariablePlaintext[44].triple.data;
// Rows 44 to 47 are the last ones used unexchanged. Row 44 has chaining value 0000000000080000 and
// result 8B54536F2F3E64A8; row 47 has 0000000000010000 and 8DD45A2DDF90796C. Row 48 and those
// after it belong to the exchanged items.
extern const unsigned char* const DES3_OFB_VP_IV1 = kVariablePlaintext[44].text.data;
extern const unsigned char* const DES3_OFB_VP_IV2 = kVariablePlaintext[45].text.data;
extern const unsigned char* const DES3_OFB_VP_IV3 = kVariablePlaintext[46].text.data;
extern const unsigned char* const DES3_OFB_VP_IV4 = kVariablePlaintext[47].text.data;
// A zero plain text makes the cipher text equal to the key stream. OFB decrypts by the same
// exclusive or, so decrypting the expected block with the same key and chaining value must return
// zeros.
extern const unsigned char* const DES3_OFB_VP_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES3_OFB_VP_CIPHER1 = kVariablePlaintext[44].result.data;
extern const unsigned char* const DES3_OFB_VP_CIPHER2 = kVariablePlaintext[45].result.data;
extern const unsigned char* const DES3_OFB_VP_CIPHER3 = kVariablePlaintext[46].result.data;
extern const unsigned char* const DES3_OFB_VP_CIPHER4 = kVariablePlaintext[47].result.data;
extern const unsigned char* const DES3_OFB_IP_KEY = kInversePermutation[60].triple.data;
// Rows 60 to 63 reach the end of the exchanged table, so the index cannot go higher. Row 63 feeds
// in 166B40B44ABA4BD6 and expects 0000000000000001, with only the very last bit of the block set.
extern const unsigned char* const DES3_OFB_IP_IV1 = kInversePermutation[60].text.data;
extern const unsigned char* const DES3_OFB_IP_IV2 = kInversePermutation[61].text.data;
extern const unsigned char* const DES3_OFB_IP_IV3 = kInversePermutation[62].text.data;
extern const unsigned char* const DES3_OFB_IP_IV4 = kInversePermutation[63].text.data;
extern const unsigned char* const DES3_OFB_IP_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES3_OFB_IP_CIPHER1 = kInversePermutation[60].result.data;
extern const unsigned char* const DES3_OFB_IP_CIPHER2 = kInversePermutation[61].result.data;
extern const unsigned char* const DES3_OFB_IP_CIPHER3 = kInversePermutation[62].result.data;
extern const unsigned char* const DES3_OFB_IP_CIPHER4 = kInversePermutation[63].result.data;
// Rows 28 to 31 begin the fifth key byte with 80, 40, 20 and 10 and are the last of the 32 rows
// kept. Row 28 expects 19D032E64AB0BD8B and row 31 expects 9DB73B3C0D163F54. A further group would
// need more entries typed into the table first.
extern const unsigned char* const DES3_OFB_VK_KEY1 = kVariableKey[28].triple.data;
extern const unsigned char* const DES3_OFB_VK_KEY2 = kVariableKey[29].triple.data;
extern const unsigned char* const DES3_OFB_VK_KEY3 = kVariableKey[30].triple.data;
extern const unsigned char* const DES3_OFB_VK_KEY4 = kVariableKey[31].triple.data;
extern const unsigned char* const DES3_OFB_VK_IV = kDesZeroBlock.data;
extern const unsigned char* const DES3_OFB_VK_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES3_OFB_VK_CIPHER1 = kVariableKey[28].result.data;
extern const unsigned char* const DES3_OFB_VK_CIPHER2 = kVariableKey[29].result.data;
extern const unsigned char* const DES3_OFB_VK_CIPHER3 = kVariableKey[30].result.data;
extern const unsigned char* const DES3_OFB_VK_CIPHER4 = kVariableKey[31].result.data;
// Rows 28 and 29 differ in the seventh key byte only, 10 against 19, and expect B3E35A5EE53E7B8D
// and 61C79C71921A2EF8. With row 31 all 32 Permutation Operation rows have been used, each by one
// group.
extern const unsigned char* const DES3_OFB_PO_KEY1 = kPermutationOperation[28].triple.data;
extern const unsigned char* const DES3_OFB_PO_KEY2 = kPermutationOperation[29].triple.data;
extern const unsigned char* const DES3_OFB_PO_KEY3 = kPermutationOperation[30].triple.data;
extern const unsigned char* const DES3_OFB_PO_KEY4 = kPermutationOperation[31].triple.data;
extern const unsigned char* const DES3_OFB_PO_IV = kDesZeroBlock.data;
extern const unsigned char* const DES3_OFB_PO_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES3_OFB_PO_CIPHER1 = kPermutationOperation[28].result.data;
extern const unsigned char* const DES3_OFB_PO_CIPHER2 = kPermutationOperation[29].result.data;
extern const unsigned char* const DES3_OFB_PO_CIPHER3 = kPermutationOperation[30].result.data;
extern const unsigned char* const DES3_OFB_PO_CIPHER4 = kPermutationOperation[31].result.data;
// Rows 12 to 15, shared with single-DES OFB. Row 15 is the last: key 4FB05E1515AB73A7, chaining
// value 072D43A077075292, result 2F22E49BAB7CA1AC.
extern const unsigned char* const DES3_OFB_ST_KEY1 = kSubstitutionTable[12].triple.data;
extern const unsigned char* const DES3_OFB_ST_KEY2 = kSubstitutionTable[13].triple.data;
extern const unsigned char* const DES3_OFB_ST_KEY3 = kSubstitutionTable[14].triple.data;
extern const unsigned char* const DES3_OFB_ST_KEY4 = kSubstitutionTable[15].triple.data;
extern const unsigned char* const DES3_OFB_ST_IV1 = kSubstitutionTable[12].text.data;
extern const unsigned char* const DES3_OFB_ST_IV2 = kSubstitutionTable[13].text.data;
extern const unsigned char* const DES3_OFB_ST_IV3 = kSubstitutionTable[14].text.data;
extern const unsigned char* const DES3_OFB_ST_IV4 = kSubstitutionTable[15].text.data;
// One zero block covers the four items although key and chaining value change with each. The item
// table names it once, at the first Substitution Table item, and leaves null in the other three.
extern const unsigned char* const DES3_OFB_ST_PLAIN = kDesZeroBlock.data;
extern const unsigned char* const DES3_OFB_ST_CIPHER1 = kSubstitutionTable[12].result.data;
extern const unsigned char* const DES3_OFB_ST_CIPHER2 = kSubstitutionTable[13].result.data;
extern const unsigned char* const DES3_OFB_ST_CIPHER3 = kSubstitutionTable[14].result.data;
extern const unsigned char* const DES3_OFB_ST_CIPHER4 = kSubstitutionTable[15].result.data;

// Lists a group's 20 items in running order: four each for Variable Plaintext, Inverse
// Permutation, Variable Key, Permutation Operation and Substitution Table. An item gives key,
// plain text, chaining value and cipher text. A null key or plain text means the value has not
// changed since the last item that gave one, so items have to be run from first to last. The array
// is returned by value, but its pointers lead to constants that last for the whole run.
std::array<CipherItem, kDesGroupItems> DesItems(DesGroup group) {
    // There is no default label, so a compiler that checks enumerations can report a group added
    // to DesGroup without a case here.
    switch (group) {
        // The third column is null throughout because ECB has no chaining value. In this group
        // null there means that there is none, not that an earlier one is kept.
        case DesGroup::ECB:
            // The outer braces are for std::array and the inner ones for the array inside it.
            // Items 1 to 3 give only text and result and go on with the key of item 0. Item 9 does
            // the reverse: it brings key 4001010101010101, keeps the zero text of item 8 and
            // expects 0EEC1487DD8C26D5. Run on its own, it would have no text.
            return {{
                {DES_ECB_VP_KEY, DES_ECB_VP_PLAIN1, nullptr, DES_ECB_VP_CIPHER1},
                {nullptr, DES_ECB_VP_PLAIN2, nullptr, DES_ECB_VP_CIPHER2},
                {nullptr, DES_ECB_VP_PLAIN3, nullptr, DES_ECB_VP_CIPHER3},
                {nullptr, DES_ECB_VP_PLAIN4, nullptr, DES_ECB_VP_CIPHER4},
                {DES_ECB_IP_KEY, DES_ECB_IP_PLAIN1, nullptr, DES_ECB_IP_CIPHER1},
                {nullptr, DES_ECB_IP_PLAIN2, nullptr, DES_ECB_IP_CIPHER2},
                {nullptr, DES_ECB_IP_PLAIN3, nullptr, DES_ECB_IP_CIPHER3},
                {nullptr, DES_ECB_IP_PLAIN4, nullptr, DES_ECB_IP_CIPHER4},
                {DES_ECB_VK_KEY1, DES_ECB_VK_PLAIN, nullptr, DES_ECB_VK_CIPHER1},
                {DES_ECB_VK_KEY2, nullptr, nullptr, DES_ECB_VK_CIPHER2},
                {DES_ECB_VK_KEY3, nullptr, nullptr, DES_ECB_VK_CIPHER3},
                {DES_ECB_VK_KEY4, nullptr, nullptr, DES_ECB_VK_CIPHER4},
                {DES_ECB_PO_KEY1, DES_ECB_PO_PLAIN, nullptr, DES_ECB_PO_CIPHER1},
                {DES_ECB_PO_KEY2, nullptr, nullptr, DES_ECB_PO_CIPHER2},
                {DES_ECB_PO_KEY3, nullptr, nullptr, DES_ECB_PO_CIPHER3},
                {DES_ECB_PO_KEY4, nullptr, nullptr, DES_ECB_PO_CIPHER4},
                {DES_ECB_ST_KEY1, DES_ECB_ST_PLAIN1, nullptr, DES_ECB_ST_CIPHER1},
                {DES_ECB_ST_KEY2, DES_ECB_ST_PLAIN2, nullptr, DES_ECB_ST_CIPHER2},
                {DES_ECB_ST_KEY3, DES_ECB_ST_PLAIN3, nullptr, DES_ECB_ST_CIPHER3},
                {DES_ECB_ST_KEY4, DES_ECB_ST_PLAIN4, nullptr, DES_ECB_ST_CIPHER4},
            }};
        // The chaining value is named in all 20 items although it is the same zero block, because
        // a CBC cipher replaces it with the last cipher block as it works. Null in its place would
        // leave the previous item's cipher text to be chained in.
        case DesGroup::CBC:
            // Item 5 shows the three kinds of entry: the key is null and stays that of item 4, the
            // text is the new 12A9F5817FF2D65D, and the chaining value is set to zero again. The
            // expected block is 0000040000000000.
            return {{
                {DES_CBC_VP_KEY, DES_CBC_VP_PLAIN1, DES_CBC_VP_IV, DES_CBC_VP_CIPHER1},
                {nullptr, DES_CBC_VP_PLAIN2, DES_CBC_VP_IV, DES_CBC_VP_CIPHER2},
                {nullptr, DES_CBC_VP_PLAIN3, DES_CBC_VP_IV, DES_CBC_VP_CIPHER3},
                {nullptr, DES_CBC_VP_PLAIN4, DES_CBC_VP_IV, DES_CBC_VP_CIPHER4},
                {DES_CBC_IP_KEY, DES_CBC_IP_PLAIN1, DES_CBC_IP_IV, DES_CBC_IP_CIPHER1},
                {nullptr, DES_CBC_IP_PLAIN2, DES_CBC_IP_IV, DES_CBC_IP_CIPHER2},
                {nullptr, DES_CBC_IP_PLAIN3, DES_CBC_IP_IV, DES_CBC_IP_CIPHER3},
                {nullptr, DES_CBC_IP_PLAIN4, DES_CBC_IP_IV, DES_CBC_IP_CIPHER4},
                {DES_CBC_VK_KEY1, DES_CBC_VK_PLAIN, DES_CBC_VK_IV, DES_CBC_VK_CIPHER1},
                {DES_CBC_VK_KEY2, nullptr, DES_CBC_VK_IV, DES_CBC_VK_CIPHER2},
                {DES_CBC_VK_KEY3, nullptr, DES_CBC_VK_IV, DES_CBC_VK_CIPHER3},
                {DES_CBC_VK_KEY4, nullptr, DES_CBC_VK_IV, DES_CBC_VK_CIPHER4},
                {DES_CBC_PO_KEY1, DES_CBC_PO_PLAIN, DES_CBC_PO_IV, DES_CBC_PO_CIPHER1},
                {DES_CBC_PO_KEY2, nullptr, DES_CBC_PO_IV, DES_CBC_PO_CIPHER2},
                {DES_CBC_PO_KEY3, nullptr, DES_CBC_PO_IV, DES_CBC_PO_CIPHER3},
                {DES_CBC_PO_KEY4, nullptr, DES_CBC_PO_IV, DES_CBC_PO_CIPHER4},
                {DES_CBC_ST_KEY1, DES_CBC_ST_PLAIN1, DES_CBC_ST_IV, DES_CBC_ST_CIPHER1},
                {DES_CBC_ST_KEY2, DES_CBC_ST_PLAIN2, DES_CBC_ST_IV, DES_CBC_ST_CIPHER2},
                {DES_CBC_ST_KEY3, DES_CBC_ST_PLAIN3, DES_CBC_ST_IV, DES_CBC_ST_CIPHER3},
                {DES_CBC_ST_KEY4, DES_CBC_ST_PLAIN4, DES_CBC_ST_IV, DES_CBC_ST_CIPHER4},
            }};
        // The columns keep their order, but the moving value is now in the third one. In the first
        // two tables key and plain text are both null after the first item, and only chaining
        // value and result go on changing.
        case DesGroup::CFB:
            // Item 1 takes key and zero text from item 0, sets the chaining value to
            // 0040000000000000 and expects 424250B37C3DD951. Items 16 to 19 change key and
            // chaining value together; the zero text is given at item 16 and kept.
            return {{
                {DES_CFB_VP_KEY, DES_CFB_VP_PLAIN, DES_CFB_VP_IV1, DES_CFB_VP_CIPHER1},
                {nullptr, nullptr, DES_CFB_VP_IV2, DES_CFB_VP_CIPHER2},
                {nullptr, nullptr, DES_CFB_VP_IV3, DES_CFB_VP_CIPHER3},
                {nullptr, nullptr, DES_CFB_VP_IV4, DES_CFB_VP_CIPHER4},
                {DES_CFB_IP_KEY, DES_CFB_IP_PLAIN, DES_CFB_IP_IV1, DES_CFB_IP_CIPHER1},
                {nullptr, nullptr, DES_CFB_IP_IV2, DES_CFB_IP_CIPHER2},
                {nullptr, nullptr, DES_CFB_IP_IV3, DES_CFB_IP_CIPHER3},
                {nullptr, nullptr, DES_CFB_IP_IV4, DES_CFB_IP_CIPHER4},
                {DES_CFB_VK_KEY1, DES_CFB_VK_PLAIN, DES_CFB_VK_IV, DES_CFB_VK_CIPHER1},
                {DES_CFB_VK_KEY2, nullptr, DES_CFB_VK_IV, DES_CFB_VK_CIPHER2},
                {DES_CFB_VK_KEY3, nullptr, DES_CFB_VK_IV, DES_CFB_VK_CIPHER3},
                {DES_CFB_VK_KEY4, nullptr, DES_CFB_VK_IV, DES_CFB_VK_CIPHER4},
                {DES_CFB_PO_KEY1, DES_CFB_PO_PLAIN, DES_CFB_PO_IV, DES_CFB_PO_CIPHER1},
                {DES_CFB_PO_KEY2, nullptr, DES_CFB_PO_IV, DES_CFB_PO_CIPHER2},
                {DES_CFB_PO_KEY3, nullptr, DES_CFB_PO_IV, DES_CFB_PO_CIPHER3},
                {DES_CFB_PO_KEY4, nullptr, DES_CFB_PO_IV, DES_CFB_PO_CIPHER4},
                {DES_CFB_ST_KEY1, DES_CFB_ST_PLAIN, DES_CFB_ST_IV1, DES_CFB_ST_CIPHER1},
                {DES_CFB_ST_KEY2, nullptr, DES_CFB_ST_IV2, DES_CFB_ST_CIPHER2},
                {DES_CFB_ST_KEY3, nullptr, DES_CFB_ST_IV3, DES_CFB_ST_CIPHER3},
                {DES_CFB_ST_KEY4, nullptr, DES_CFB_ST_IV4, DES_CFB_ST_CIPHER4},
            }};
        // Same pattern of nulls as CFB, since in both modes the block cipher works on the chaining
        // value. A change to the layout of one should be made in the other as well.
        case DesGroup::OFB:
            // Each table gives its zero text again at its first item, although the block before it
            // was zero too. So a table of four can be taken out or moved as a whole without
            // breaking the items that follow.
            return {{
                {DES_OFB_VP_KEY, DES_OFB_VP_PLAIN, DES_OFB_VP_IV1, DES_OFB_VP_CIPHER1},
                {nullptr, nullptr, DES_OFB_VP_IV2, DES_OFB_VP_CIPHER2},
                {nullptr, nullptr, DES_OFB_VP_IV3, DES_OFB_VP_CIPHER3},
                {nullptr, nullptr, DES_OFB_VP_IV4, DES_OFB_VP_CIPHER4},
                {DES_OFB_IP_KEY, DES_OFB_IP_PLAIN, DES_OFB_IP_IV1, DES_OFB_IP_CIPHER1},
                {nullptr, nullptr, DES_OFB_IP_IV2, DES_OFB_IP_CIPHER2},
                {nullptr, nullptr, DES_OFB_IP_IV3, DES_OFB_IP_CIPHER3},
                {nullptr, nullptr, DES_OFB_IP_IV4, DES_OFB_IP_CIPHER4},
                {DES_OFB_VK_KEY1, DES_OFB_VK_PLAIN, DES_OFB_VK_IV, DES_OFB_VK_CIPHER1},
                {DES_OFB_VK_KEY2, nullptr, DES_OFB_VK_IV, DES_OFB_VK_CIPHER2},
                {DES_OFB_VK_KEY3, nullptr, DES_OFB_VK_IV, DES_OFB_VK_CIPHER3},
                {DES_OFB_VK_KEY4, nullptr, DES_OFB_VK_IV, DES_OFB_VK_CIPHER4},
                {DES_OFB_PO_KEY1, DES_OFB_PO_PLAIN, DES_OFB_PO_IV, DES_OFB_PO_CIPHER1},
                {DES_OFB_PO_KEY2, nullptr, DES_OFB_PO_IV, DES_OFB_PO_CIPHER2},
                {DES_OFB_PO_KEY3, nullptr, DES_OFB_PO_IV, DES_OFB_PO_CIPHER3},
                {DES_OFB_PO_KEY4, nullptr, DES_OFB_PO_IV, DES_OFB_PO_CIPHER4},
                {DES_OFB_ST_KEY1, DES_OFB_ST_PLAIN, DES_OFB_ST_IV1, DES_OFB_ST_CIPHER1},
                {DES_OFB_ST_KEY2, nullptr, DES_OFB_ST_IV2, DES_OFB_ST_CIPHER2},
                {DES_OFB_ST_KEY3, nullptr, DES_OFB_ST_IV3, DES_OFB_ST_CIPHER3},
                {DES_OFB_ST_KEY4, nullptr, DES_OFB_ST_IV4, DES_OFB_ST_CIPHER4},
            }};
        // From here on the keys are 24 bytes long, while text, chaining value and result keep 8.
        // The items carry pointers without lengths, so the caller has to derive the key length
        // from the group it asked for.
        case DesGroup::EdeECB:
            // Item 8 loads the tripled key 0101200101010101 with a zero text, and items 9 to 11
            // change only the key. In the last table nothing is null but the chaining value, as
            // each row has its own key and text.
            return {{
                {DES3_ECB_VP_KEY, DES3_ECB_VP_PLAIN1, nullptr, DES3_ECB_VP_CIPHER1},
                {nullptr, DES3_ECB_VP_PLAIN2, nullptr, DES3_ECB_VP_CIPHER2},
                {nullptr, DES3_ECB_VP_PLAIN3, nullptr, DES3_ECB_VP_CIPHER3},
                {nullptr, DES3_ECB_VP_PLAIN4, nullptr, DES3_ECB_VP_CIPHER4},
                {DES3_ECB_IP_KEY, DES3_ECB_IP_PLAIN1, nullptr, DES3_ECB_IP_CIPHER1},
                {nullptr, DES3_ECB_IP_PLAIN2, nullptr, DES3_ECB_IP_CIPHER2},
                {nullptr, DES3_ECB_IP_PLAIN3, nullptr, DES3_ECB_IP_CIPHER3},
                {nullptr, DES3_ECB_IP_PLAIN4, nullptr, DES3_ECB_IP_CIPHER4},
                {DES3_ECB_VK_KEY1, DES3_ECB_VK_PLAIN, nullptr, DES3_ECB_VK_CIPHER1},
                {DES3_ECB_VK_KEY2, nullptr, nullptr, DES3_ECB_VK_CIPHER2},
                {DES3_ECB_VK_KEY3, nullptr, nullptr, DES3_ECB_VK_CIPHER3},
                {DES3_ECB_VK_KEY4, nullptr, nullptr, DES3_ECB_VK_CIPHER4},
                {DES3_ECB_PO_KEY1, DES3_ECB_PO_PLAIN, nullptr, DES3_ECB_PO_CIPHER1},
                {DES3_ECB_PO_KEY2, nullptr, nullptr, DES3_ECB_PO_CIPHER2},
                {DES3_ECB_PO_KEY3, nullptr, nullptr, DES3_ECB_PO_CIPHER3},
                {DES3_ECB_PO_KEY4, nullptr, nullptr, DES3_ECB_PO_CIPHER4},
                {DES3_ECB_ST_KEY1, DES3_ECB_ST_PLAIN1, nullptr, DES3_ECB_ST_CIPHER1},
                {DES3_ECB_ST_KEY2, DES3_ECB_ST_PLAIN2, nullptr, DES3_ECB_ST_CIPHER2},
                {DES3_ECB_ST_KEY3, DES3_ECB_ST_PLAIN3, nullptr, DES3_ECB_ST_CIPHER3},
                {DES3_ECB_ST_KEY4, DES3_ECB_ST_PLAIN4, nullptr, DES3_ECB_ST_CIPHER4},
            }};
        // As in single-DES CBC, the zero chaining value is given anew for each item, so that no
        // item depends on the cipher text of the one before it. Only key and plain text may carry
        // over.
        case DesGroup::EdeCBC:
            // Item 13 has the tripled key 1007911998190801, keeps the zero text given at item 12,
            // starts from a zero chaining value and expects 2E5A19DB4D1962D6.
            return {{
                {DES3_CBC_VP_KEY, DES3_CBC_VP_PLAIN1, DES3_CBC_VP_IV, DES3_CBC_VP_CIPHER1},
                {nullptr, DES3_CBC_VP_PLAIN2, DES3_CBC_VP_IV, DES3_CBC_VP_CIPHER2},
                {nullptr, DES3_CBC_VP_PLAIN3, DES3_CBC_VP_IV, DES3_CBC_VP_CIPHER3},
                {nullptr, DES3_CBC_VP_PLAIN4, DES3_CBC_VP_IV, DES3_CBC_VP_CIPHER4},
                {DES3_CBC_IP_KEY, DES3_CBC_IP_PLAIN1, DES3_CBC_IP_IV, DES3_CBC_IP_CIPHER1},
                {nullptr, DES3_CBC_IP_PLAIN2, DES3_CBC_IP_IV, DES3_CBC_IP_CIPHER2},
                {nullptr, DES3_CBC_IP_PLAIN3, DES3_CBC_IP_IV, DES3_CBC_IP_CIPHER3},
                {nullptr, DES3_CBC_IP_PLAIN4, DES3_CBC_IP_IV, DES3_CBC_IP_CIPHER4},
                {DES3_CBC_VK_KEY1, DES3_CBC_VK_PLAIN, DES3_CBC_VK_IV, DES3_CBC_VK_CIPHER1},
                {DES3_CBC_VK_KEY2, nullptr, DES3_CBC_VK_IV, DES3_CBC_VK_CIPHER2},
                {DES3_CBC_VK_KEY3, nullptr, DES3_CBC_VK_IV, DES3_CBC_VK_CIPHER3},
                {DES3_CBC_VK_KEY4, nullptr, DES3_CBC_VK_IV, DES3_CBC_VK_CIPHER4},
                {DES3_CBC_PO_KEY1, DES3_CBC_PO_PLAIN, DES3_CBC_PO_IV, DES3_CBC_PO_CIPHER1},
                {DES3_CBC_PO_KEY2, nullptr, DES3_CBC_PO_IV, DES3_CBC_PO_CIPHER2},
                {DES3_CBC_PO_KEY3, nullptr, DES3_CBC_PO_IV, DES3_CBC_PO_CIPHER3},
                {DES3_CBC_PO_KEY4, nullptr, DES3_CBC_PO_IV, DES3_CBC_PO_CIPHER4},
                {DES3_CBC_ST_KEY1, DES3_CBC_ST_PLAIN1, DES3_CBC_ST_IV, DES3_CBC_ST_CIPHER1},
                {DES3_CBC_ST_KEY2, DES3_CBC_ST_PLAIN2, DES3_CBC_ST_IV, DES3_CBC_ST_CIPHER2},
                {DES3_CBC_ST_KEY3, DES3_CBC_ST_PLAIN3, DES3_CBC_ST_IV, DES3_CBC_ST_CIPHER3},
                {DES3_CBC_ST_KEY4, DES3_CBC_ST_PLAIN4, DES3_CBC_ST_IV, DES3_CBC_ST_CIPHER4},
            }};
        // No item leaves the chaining value null, not even where it stays zero for a whole table,
        // because CFB puts cipher text in its place after each block.
        case DesGroup::EdeCFB:
            // Item 6 changes only the chaining value, to 0953E2258E8E90A1, and expects
            // 0000000000000020 under the key and zero text of item 4. A test that cleared its key
            // between items would fail here and pass at item 4.
            return {{
                {DES3_CFB_VP_KEY, DES3_CFB_VP_PLAIN, DES3_CFB_VP_IV1, DES3_CFB_VP_CIPHER1},
                {nullptr, nullptr, DES3_CFB_VP_IV2, DES3_CFB_VP_CIPHER2},
                {nullptr, nullptr, DES3_CFB_VP_IV3, DES3_CFB_VP_CIPHER3},
                {nullptr, nullptr, DES3_CFB_VP_IV4, DES3_CFB_VP_CIPHER4},
                {DES3_CFB_IP_KEY, DES3_CFB_IP_PLAIN, DES3_CFB_IP_IV1, DES3_CFB_IP_CIPHER1},
                {nullptr, nullptr, DES3_CFB_IP_IV2, DES3_CFB_IP_CIPHER2},
                {nullptr, nullptr, DES3_CFB_IP_IV3, DES3_CFB_IP_CIPHER3},
                {nullptr, nullptr, DES3_CFB_IP_IV4, DES3_CFB_IP_CIPHER4},
                {DES3_CFB_VK_KEY1, DES3_CFB_VK_PLAIN, DES3_CFB_VK_IV, DES3_CFB_VK_CIPHER1},
                {DES3_CFB_VK_KEY2, nullptr, DES3_CFB_VK_IV, DES3_CFB_VK_CIPHER2},
                {DES3_CFB_VK_KEY3, nullptr, DES3_CFB_VK_IV, DES3_CFB_VK_CIPHER3},
                {DES3_CFB_VK_KEY4, nullptr, DES3_CFB_VK_IV, DES3_CFB_VK_CIPHER4},
                {DES3_CFB_PO_KEY1, DES3_CFB_PO_PLAIN, DES3_CFB_PO_IV, DES3_CFB_PO_CIPHER1},
                {DES3_CFB_PO_KEY2, nullptr, DES3_CFB_PO_IV, DES3_CFB_PO_CIPHER2},
                {DES3_CFB_PO_KEY3, nullptr, DES3_CFB_PO_IV, DES3_CFB_PO_CIPHER3},
                {DES3_CFB_PO_KEY4, nullptr, DES3_CFB_PO_IV, DES3_CFB_PO_CIPHER4},
                {DES3_CFB_ST_KEY1, DES3_CFB_ST_PLAIN, DES3_CFB_ST_IV1, DES3_CFB_ST_CIPHER1},
                {DES3_CFB_ST_KEY2, nullptr, DES3_CFB_ST_IV2, DES3_CFB_ST_CIPHER2},
                {DES3_CFB_ST_KEY3, nullptr, DES3_CFB_ST_IV3, DES3_CFB_ST_CIPHER3},
                {DES3_CFB_ST_KEY4, nullptr, DES3_CFB_ST_IV4, DES3_CFB_ST_CIPHER4},
            }};
        // The last group ends with the last row kept of each of the five tables, so no index here
        // can be raised without adding rows.
        case DesGroup::EdeOFB:
            // Item 19 closes the list with the tripled key of Substitution Table row 15 and its
            // own chaining value; its zero text goes back to item 16, three items earlier.
            return {{
                {DES3_OFB_VP_KEY, DES3_OFB_VP_PLAIN, DES3_OFB_VP_IV1, DES3_OFB_VP_CIPHER1},
                {nullptr, nullptr, DES3_OFB_VP_IV2, DES3_OFB_VP_CIPHER2},
                {nullptr, nullptr, DES3_OFB_VP_IV3, DES3_OFB_VP_CIPHER3},
                {nullptr, nullptr, DES3_OFB_VP_IV4, DES3_OFB_VP_CIPHER4},
                {DES3_OFB_IP_KEY, DES3_OFB_IP_PLAIN, DES3_OFB_IP_IV1, DES3_OFB_IP_CIPHER1},
                {nullptr, nullptr, DES3_OFB_IP_IV2, DES3_OFB_IP_CIPHER2},
                {nullptr, nullptr, DES3_OFB_IP_IV3, DES3_OFB_IP_CIPHER3},
                {nullptr, nullptr, DES3_OFB_IP_IV4, DES3_OFB_IP_CIPHER4},
                {DES3_OFB_VK_KEY1, DES3_OFB_VK_PLAIN, DES3_OFB_VK_IV, DES3_OFB_VK_CIPHER1},
                {DES3_OFB_VK_KEY2, nullptr, DES3_OFB_VK_IV, DES3_OFB_VK_CIPHER2},
                {DES3_OFB_VK_KEY3, nullptr, DES3_OFB_VK_IV, DES3_OFB_VK_CIPHER3},
                {DES3_OFB_VK_KEY4, nullptr, DES3_OFB_VK_IV, DES3_OFB_VK_CIPHER4},
                {DES3_OFB_PO_KEY1, DES3_OFB_PO_PLAIN, DES3_OFB_PO_IV, DES3_OFB_PO_CIPHER1},
                {DES3_OFB_PO_KEY2, nullptr, DES3_OFB_PO_IV, DES3_OFB_PO_CIPHER2},
                {DES3_OFB_PO_KEY3, nullptr, DES3_OFB_PO_IV, DES3_OFB_PO_CIPHER3},
                {DES3_OFB_PO_KEY4, nullptr, DES3_OFB_PO_IV, DES3_OFB_PO_CIPHER4},
                {DES3_OFB_ST_KEY1, DES3_OFB_ST_PLAIN, DES3_OFB_ST_IV1, DES3_OFB_ST_CIPHER1},
                {DES3_OFB_ST_KEY2, nullptr, DES3_OFB_ST_IV2, DES3_OFB_ST_CIPHER2},
                {DES3_OFB_ST_KEY3, nullptr, DES3_OFB_ST_IV3, DES3_OFB_ST_CIPHER3},
                {DES3_OFB_ST_KEY4, nullptr, DES3_OFB_ST_IV4, DES3_OFB_ST_CIPHER4},
            }};
    }
    // Reached only for a value that is none of the eight groups, for example one made by a cast.
    // All the pointers are then null, the first key among them, so there is no earlier value for a
    // null to refer back to. It also gives the function a result on each path.
    return {};
}
