// The module is what C's preprocessor and the fields of the template make of a script,
// or the script fails: a value that does not fit its field, #if arithmetic as C does
// it, a header passed over only where reading it would change nothing, files shared
// by what they are, not by how they are spelt, and messages that quote the input in
// short escaped excerpts.

#include "Depfile.h"
#include "Emitter.h"
#include "MemoryFiles.h"
#include "Preprocessor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace rc::compiler {
namespace {

using test::MemoryFiles;

// The emitted module, or the diagnostic: what a build would get.
std::string Outcome(const CompileResult& result)
{
    if (const auto* diagnostic = std::get_if<Diagnostic>(&result))
        return diagnostic->ToString();
    // The names passed here are fixed, so two outcomes differ only if the compiled scripts do,
    // even when the entry file was called something else.
    return EmitSource(std::get<CompileOutput>(result).script, "Resources", "test.rc");
}

// The script is stored as test.rc after the other files are given, so it replaces an entry of that
// name.
std::string ErrorOf(const std::string& script, MemoryFiles files = {})
{
    files.Set("test.rc", script);
    const auto result = Compile("test.rc", files);
    if (const auto* diagnostic = std::get_if<Diagnostic>(&result))
        return diagnostic->ToString();
    return "(compiled)";
}

// The failure recorded here does not stop the test, and the caller gets an empty Script. That is
// why callers check the number of dialogs with ASSERT_EQ before they index into them.
Script MustCompile(const std::string& script, MemoryFiles files = {})
{
    files.Set("test.rc", script);
    const auto result = Compile("test.rc", files);
    if (const auto* diagnostic = std::get_if<Diagnostic>(&result)) {
        ADD_FAILURE() << "did not compile: " << diagnostic->ToString() << "\n" << script;
        return {};
    }
    return std::get<CompileOutput>(result).script;
}

// ---------------------------------------------------------------------------------
// Every number against its field

TEST(FieldRanges, AValueOutsideItsFieldIsAnErrorNamingTheFieldAndItsRange)
{
    const std::string dialogEx = "1 DIALOGEX 0,0,9,9\nBEGIN\n  ";
    const std::string dialog = "1 DIALOG 0,0,9,9\nBEGIN\n  ";
    const std::string version = "1 VERSIONINFO\n ";
    const std::string translation = "1 VERSIONINFO\nBEGIN\n BLOCK \"VarFileInfo\"\n BEGIN\n  VALUE \"Translation\", ";
    // A single number may not exceed 32 bits, but arithmetic on numbers is carried out in 64, so
    // the rows write 65536*65536 to get past a field. 65536*65536+10 is 4294967306; cut to 32 bits
    // it would be a plausible width of 10, and the check must see the full value. Fields of 32
    // bits take both signed and unsigned spellings, hence -2147483648..4294967295, while a
    // DIALOGEX control id is signed only. In the 64-bit row the first product,
    // 18446744065119617025, already exceeds the signed maximum, so the error is at the first
    // asterisk, column 28.
    const struct {
        const char* what;
        std::string script;
        std::string expected;
    } cases[] = {
        {"a DIALOGEX control id below 32 bits", dialogEx + "EDITTEXT -2147483649,0,0,1,1\nEND\n",
         "test.rc:3:12: control id -2147483649 out of range -2147483648..2147483647"},
        {"a DIALOGEX control id above a signed 32-bit id", dialogEx + "EDITTEXT 4294967295,0,0,1,1\nEND\n",
         "test.rc:3:12: control id 4294967295 out of range -2147483648..2147483647"},
        {"a DIALOG control id beyond 16 bits", dialog + "EDITTEXT 70000,0,0,1,1\nEND\n",
         "test.rc:3:12: control id 70000 out of range -32768..65535"},
        {"a DIALOG control id below 16 bits", dialog + "LTEXT \"a\",-32769,0,0,1,1\nEND\n",
         "test.rc:3:13: control id -32769 out of range -32768..65535"},
        {"a width that wraps to a small one in 32 bits", "1 DIALOGEX 0,0,65536*65536+10,1\nBEGIN\nEND\n",
         "test.rc:1:16: dialog width 4294967306 out of range -32768..32767"},
        {"a control's height of -32769", dialogEx + "EDITTEXT 1,0,0,1,-32769\nEND\n",
         "test.rc:3:20: control height -32769 out of range -32768..32767"},
        {"a style below 32 bits", "1 DIALOGEX 0,0,9,9\nSTYLE -2147483649\nBEGIN\nEND\n",
         "test.rc:2:7: style -2147483649 out of range -2147483648..4294967295"},
        {"a style term beyond 32 bits", "1 DIALOGEX 0,0,9,9\nSTYLE WS_POPUP | 0xFFFFFFFF + 1\nBEGIN\nEND\n",
         "test.rc:2:18: style 4294967296 out of range -2147483648..4294967295"},
        {"an extended style beyond 32 bits", "1 DIALOGEX 0,0,9,9\nEXSTYLE 65536*65536\nBEGIN\nEND\n",
         "test.rc:2:9: extended style 4294967296 out of range -2147483648..4294967295"},
        {"a control's style after NOT beyond 32 bits",
         dialogEx + "CONTROL \"a\",1,\"button\",NOT 65536*65536,0,0,1,1\nEND\n",
         "test.rc:3:30: style 4294967296 out of range -2147483648..4294967295"},
        {"a resource id that wraps to 1", "65536*65536+1 DIALOGEX 0,0,9,9\nBEGIN\nEND\n",
         "test.rc:1:1: resource id 4294967297 out of range 1..65535"},
        {"a negative resource id", "0-1 DIALOGEX 0,0,9,9\nBEGIN\nEND\n", "test.rc:1:1: resource id -1 out of range 1..65535"},
        {"a version part that wraps to 0", version + "FILEVERSION 1,65536*65536\nBEGIN\nEND\n",
         "test.rc:2:16: version part 4294967296 out of range 0..65535"},
        {"a negative version part", version + "PRODUCTVERSION -1\nBEGIN\nEND\n",
         "test.rc:2:17: version part -1 out of range 0..65535"},
        {"FILEFLAGS beyond 32 bits", version + "FILEFLAGS 0x80000000 * 2\nBEGIN\nEND\n",
         "test.rc:2:12: FILEFLAGS 4294967296 out of range -2147483648..4294967295"},
        {"FILEOS below 32 bits", version + "FILEOS -2147483649\nBEGIN\nEND\n",
         "test.rc:2:9: FILEOS -2147483649 out of range -2147483648..4294967295"},
        {"a translation language beyond 16 bits", translation + "0x10000, 1200\n END\nEND\n",
         "test.rc:5:24: translation language 65536 out of range 0..65535"},
        {"a translation code page below 0", translation + "0x409, -1\n END\nEND\n",
         "test.rc:5:31: translation code page -1 out of range 0..65535"},
        {"a help id beyond 32 bits", dialogEx + "LTEXT \"a\",1,0,0,1,1,0,0,0x100000000 - 0 + 0\nEND\n",
         "test.rc:3:27: number '0x100000000' does not fit in 32 bits"},
        {"a help id made beyond 32 bits", dialogEx + "LTEXT \"a\",1,0,0,1,1,0,0,0xFFFFFFFF + 1\nEND\n",
         "test.rc:3:27: help id 4294967296 out of range -2147483648..4294967295"},
        {"a font size beyond 16 bits", "1 DIALOGEX 0,0,9,9\nFONT 65536, \"f\"\nBEGIN\nEND\n",
         "test.rc:2:6: font point size 65536 out of range 0..65535"},
        {"a font character set of -1", "1 DIALOGEX 0,0,9,9\nFONT 8, \"f\", 400, 0, -1\nBEGIN\nEND\n",
         "test.rc:2:22: font character set -1 out of range 0..255"},
        {"an italic flag of -1", "1 DIALOGEX 0,0,9,9\nFONT 8, \"f\", 400, -1\nBEGIN\nEND\n",
         "test.rc:2:19: font italic flag must be 0 or 1"},
        {"a language that wraps into range", "LANGUAGE 65536*65536 + 9, 1\n",
         "test.rc:1:10: primary language id 4294967305 out of range 0..0x3FF"},
        {"a negative sublanguage", "LANGUAGE 9, -1\n", "test.rc:1:13: sublanguage id -1 out of range 0..0x3F"},
        {"CHARACTERISTICS beyond 32 bits", "1 DIALOGEX 0,0,9,9\nCHARACTERISTICS 65536*65536\nBEGIN\nEND\n",
         "test.rc:2:17: CHARACTERISTICS 4294967296 out of range -2147483648..4294967295"},
        {"a dialog's help id beyond 32 bits", "1 DIALOGEX 0,0,9,9,65536*65536\nBEGIN\nEND\n",
         "test.rc:1:20: dialog help id 4294967296 out of range -2147483648..4294967295"},
        {"an overflow of 64 bits", "1 DIALOGEX 0,0,9,4294967295*4294967295*4294967295\nBEGIN\nEND\n",
         "test.rc:1:28: integer overflow"},
        {"a class number of -128", dialogEx + "CONTROL \"a\",1,-128,0,0,0,1,1\nEND\n",
         "test.rc:3:17: unknown control class number -128 (0x80..0x85)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf(c.script), c.expected);
    }
}

// The counterpart of the table above: the outermost accepted values must arrive unchanged, or as
// the same bits where the field is unsigned. A range check that is one too tight fails here.
TEST(FieldRanges, ValuesAtTheEdgesOfTheirFieldsKeepTheirValue)
{
    // Negative numbers and ~0 are used where the field is unsigned, so -2147483648 must become
    // 0x80000000 and ~0 and -1 must both become 0xFFFFFFFF. IDC_STATIC is used without any header
    // that defines it.
    const Script ex = MustCompile("1 DIALOGEX -32768,32767,0,0\nSTYLE -2147483648\nEXSTYLE 4294967295\nBEGIN\n"
                                  "  EDITTEXT -2147483648,0,0,1,1\n  EDITTEXT 2147483647,0,0,1,1,~0,-1,4294967295\n"
                                  "  EDITTEXT IDC_STATIC,0,0,1,1\nEND\n"
                                  "2 DIALOG 0,0,1,1\nBEGIN\n  EDITTEXT -32768,0,0,1,1\n  EDITTEXT 65535,0,0,1,1\nEND\n");
    ASSERT_EQ(ex.dialogs.size(), 2u);
    const Dialog& d = ex.dialogs[0];
    EXPECT_EQ(d.x, -32768);
    EXPECT_EQ(d.y, 32767);
    EXPECT_EQ(d.style, 0x80000000u);
    EXPECT_EQ(d.exStyle, 0xFFFFFFFFu);
    ASSERT_EQ(d.items.size(), 3u);
    // Written as a subtraction because 2147483648 does not fit an int, so the minimum has no
    // direct int literal.
    EXPECT_EQ(d.items[0].id, -2147483647 - 1);
    EXPECT_EQ(d.items[1].id, 2147483647);
    EXPECT_EQ(d.items[1].style, 0xFFFFFFFFu);
    EXPECT_EQ(d.items[1].exStyle, 0xFFFFFFFFu);
    EXPECT_EQ(d.items[1].helpId, 0xFFFFFFFFu);
    // IDC_STATIC is known to the compiler itself and stands for -1.
    EXPECT_EQ(d.items[2].id, -1);
    ASSERT_EQ(ex.dialogs[1].items.size(), 2u);
    EXPECT_EQ(ex.dialogs[1].items[0].id, -32768);
    // In a DIALOG both -32768 and 65535 are valid ids of 16 bits, and 65535 must stay as written
    // and not turn into -1.
    EXPECT_EQ(ex.dialogs[1].items[1].id, 65535);
}

// ---------------------------------------------------------------------------------
// #if as C computes it

TEST(IfArithmetic, ValuesTypesAndShortCircuitsAsInC)
{
    const struct {
        const char* condition;
        bool holds;
    } cases[] = {
        {"-1 < 0u", false},                      // -1 converts to the largest unsigned value
        {"-1 < 0", true},
        {"0u - 1 > 0", true},                    // unsigned arithmetic wraps
        {"-1 == 0xFFFFFFFFFFFFFFFF", true},      // a hex number too large for intmax_t is unsigned
        {"18446744073709551615 == -1", true},    // so is a decimal one
        {"0x100000000 == 4294967296", true},     // numbers of more than 32 bits
        {"(0 ? 1u : -1) > 0", true},             // ?: has the type both sides convert to
        {"(1 ? -1 : 0) < 0", true},
        {"0 && 1 / 0", false},                   // && does not evaluate what it passes over
        {"1 || 1 / 0", true},                    // nor does ||
        {"1 ? 2 : 1 / 0", true},                 // nor ?:
        {"0 ? 1 % 0 : 3", true},
        {"0 && (0x7FFFFFFFFFFFFFFF + 1)", false},
        {"1 ? 0 : 1 ? 1 : 1", false},            // ?: groups from the right
        {"0 ? 1 : 0 ? 1 : 1", true},
        {"0 || 2 && 3", true},
        {"'A' == 65", true},                     // character constants
        {"'\\n' == 10 && '\\0' == 0 && '\\x41' == 'A' && '\\'' == 39", true},
        {"'\\xff' < 0", true},                   // a char is signed here
        {"-1 >> 1 == -1", true},                 // arithmetic right shift
        {"1 << 62 > 0", true},
        {"-9223372036854775807 - 1 < 0", true},
        {"7 / -2 == -3 && 7 % -2 == 1", true},   // division truncates toward zero
        {"0x7FFFFFFFFFFFFFFFu + 1 > 0", true},
        {"1u << 63u == 0x8000000000000000", true},  // an unsigned shift by 63 is defined
        {"7 / -1 == -7 && 7 % -1 == 0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        // The two branches give W different values, so the truth of the condition can be read from
        // the dialog's width: 1 if it held, 2 if not. A condition that fails to evaluate is caught
        // by MustCompile instead.
        const Script script = MustCompile(std::string("#if ") + c.condition +
                                          "\n#define W 1\n#else\n#define W 2\n#endif\n1 DIALOGEX 0,0,W,1\nBEGIN\nEND\n");
        ASSERT_EQ(script.dialogs.size(), 1u);
        EXPECT_EQ(script.dialogs[0].cx, c.holds ? 1 : 2);
    }
}

TEST(IfArithmetic, WhatCLeavesUndefinedIsAnError)
{
    // "#if " takes four columns, so the condition starts at column 5 and the operator of "1 / 0"
    // is at column 7. When the line ends too early there is no token to point at, and the error
    // goes to the directive's name at column 2. The row "0 && (1" shows that a side which is not
    // evaluated must still be well formed. A signed 1 << 63 is an overflow, whereas the unsigned
    // shift in the table above is valid.
    const struct {
        const char* condition;
        std::string expected;
    } cases[] = {
        {"1 / 0", "test.rc:1:7: division by zero in #if expression"},
        {"1 && 1 % 0", "test.rc:1:12: division by zero in #if expression"},
        {"0 || 1 / 0", "test.rc:1:12: division by zero in #if expression"},
        {"1 ? 1 / 0 : 0", "test.rc:1:11: division by zero in #if expression"},
        {"0x7FFFFFFFFFFFFFFF + 1", "test.rc:1:24: integer overflow in #if expression"},
        {"-(-9223372036854775807 - 1)", "test.rc:1:5: integer overflow in #if expression"},
        {"(-9223372036854775807 - 1) / -1", "test.rc:1:32: integer overflow in #if expression"},
        {"1 << 64", "test.rc:1:7: shift count 64 out of range 0..63 in #if expression"},
        {"1 >> -1", "test.rc:1:7: shift count -1 out of range 0..63 in #if expression"},
        {"1 << 63", "test.rc:1:7: integer overflow in #if expression"},
        {"0x10000000000000000", "test.rc:1:5: number '0x10000000000000000' does not fit in 64 bits"},
        {"'ab' == 1", "test.rc:1:5: character constant 'ab' holds more than one character"},
        {"'' == 0", "test.rc:1:5: empty character constant"},
        {"'a == 0", "test.rc:1:5: unterminated character constant"},
        {"1 ? 2", "test.rc:1:2: expected ':' in #if expression but found the end of the line"},
        {"0 && (1", "test.rc:1:2: expected ')' in #if expression but found the end of the line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(ErrorOf(std::string("#if ") + c.condition + "\n#endif\n"), c.expected);
    }
}

// Parentheses are not the only way to nest: each ?: in a third operand opens another level. A
// group is eight columns wide, so the 200th starts at 5 + 199 * 8 = 1597, and column 1601 is its
// second operand.
TEST(IfArithmetic, ANestOfConditionalOperatorsIsBounded)
{
    std::string nest;
    for (int i = 0; i < 100000; ++i)
        nest += "1 ? 1 : ";
    EXPECT_EQ(ErrorOf("#if " + nest + "1\n#endif\n"), "test.rc:1:1601: #if expression nested too deeply");
}

// ---------------------------------------------------------------------------------
// Guarded headers: passed over only where reading them again would change nothing

CompileResult CompileBothWays(const std::string& entry, const MemoryFiles& files, bool skip)
{
    // The two runs a test compares differ in this flag alone, so any difference in their outcomes
    // comes from passing over a header.
    return Compile(entry, files, {.includeDirs = {}, .skipGuardedHeaders = skip});
}

// A corpus input is its script, then after a 0x01 byte its resource.h, as the fuzz
// entry reads it.
MemoryFiles CorpusFiles(const std::string& input)
{
    // Only the first 0x01 separates the two; a later one stays part of the header. Without one,
    // find gives npos, substr returns the whole input as the script, and resource.h exists but is
    // empty, so including it still opens a file.
    const auto cut = input.find('\x01');
    return MemoryFiles{{"fuzz.rc", input.substr(0, cut)},
                       {"resource.h", cut == std::string::npos ? std::string() : input.substr(cut + 1)},
                       {"res/icon.ico", test::TinyIcon()}};
}

TEST(GuardedHeaders, EveryCorpusScriptGivesTheSameModuleWithAndWithoutPassingOver)
{
    int inputs = 0;
    // The order in which a directory is listed is unspecified, which does not matter here because
    // each input is compiled on its own.
    for (const auto& entry : std::filesystem::directory_iterator(RC_CORPUS_DIR)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // Stream iterators over the buffer keep whitespace and zero bytes, so the input is the
        // file byte for byte.
        const std::string input{std::istreambuf_iterator<char>(in), {}};
        const MemoryFiles files = CorpusFiles(input);
        SCOPED_TRACE(entry.path().filename().string());
        // Diagnostics are compared as well as modules, so an input that fails must fail with the
        // same message at the same place.
        EXPECT_EQ(Outcome(CompileBothWays("fuzz.rc", files, true)), Outcome(CompileBothWays("fuzz.rc", files, false)));
        ++inputs;
    }
    // Without this an empty directory would let the test pass having compared nothing.
    EXPECT_GT(inputs, 10);
}

// Headers built of guards that hold and guards that do not (an #else, text before or
// after, an #endif that is not the last, the guard #undef'd between two includes),
// included a few times with the width redefined between.
TEST(GuardedHeaders, GeneratedHeadersGiveTheSameModuleWithAndWithoutPassingOver)
{
    // The parts change W, whose value ends up as the dialog's width, so a part that was wrongly
    // passed over shows in the module. One part acts only when G is defined, and so behaves
    // differently on a second reading.
    static const std::string kParts[] = {
        "#undef W\n", "#define W 7\n", "#if 1\n#endif\n", "#if 0\n#define W 9\n#endif\n",
        "#if 1\n#undef W\n#define W 8\n#endif\n", "// note\n", "#ifdef G\n#undef W\n#define W 6\n#endif\n",
    };
    // What happens between two includes can undo the guard or set it from outside. After "#undef
    // G" the header has to be read again.
    static const std::string kBetween[] = {"", "#undef W\n", "#undef W\n#define W 3\n", "#undef G\n", "#define G\n"};
    std::mt19937 random(20);
    auto pick = [&](const auto& list) { return list[random() % std::size(list)]; };
    // Adds no part, one or two, and the same part may come twice.
    auto some = [&](const auto& list) {
        std::string out;
        for (int n = static_cast<int>(random() % 3); n > 0; --n)
            out += pick(list);
        return out;
    };
    int compiled = 0, passedOverWouldMatter = 0;
    for (int round = 0; round < 1500; ++round) {
        // Text before the #ifndef lies outside the guard, so a header that has any must be read
        // each time.
        std::string header = random() % 3 == 0 ? some(kParts) : "";
        header += "#ifndef G\n";
        // In about one round in four the header never defines its own guard, and then only the
        // script can make the #ifndef false.
        if (random() % 4 != 0)
            header += "#define G\n";
        header += some(kParts);
        // An #else or #elif 1 takes effect exactly when G is already defined, so such a header
        // does something on the reading that a plain guard would make empty.
        if (random() % 4 == 0)
            header += random() % 2 ? "#else\n" + some(kParts) : "#elif 1\n" + some(kParts);
        header += "#endif\n";
        // Like text before the guard, text after its #endif takes effect on each reading.
        if (random() % 3 == 0)
            header += some(kParts);
        std::string script;
        // At least two includes are needed, since the first reading cannot be passed over. The
        // count is 2 to 4.
        for (int n = 2 + static_cast<int>(random() % 3); n > 0; --n)
            script += "#include \"h.h\"\n" + pick(kBetween);
        script += "1 DIALOGEX 0,0,W,1\nBEGIN\nEND\n";
        const MemoryFiles files{{"test.rc", script}, {"h.h", header}};
        SCOPED_TRACE("header:\n" + header + "script:\n" + script);
        const std::string skipping = Outcome(CompileBothWays("test.rc", files, true));
        EXPECT_EQ(skipping, Outcome(CompileBothWays("test.rc", files, false)));
        // A diagnostic begins with its file's name and a colon, so an outcome containing neither
        // prefix is counted as a module.
        compiled += skipping.find("test.rc:") == std::string::npos && skipping.find("h.h:") == std::string::npos;
        // Had a wrong guard been passed over, W would differ: count the rounds where
        // the header's text changes W after its guard.
        passedOverWouldMatter += header.find("#endif\n#") != std::string::npos;
    }
    // Two equal error messages prove less than two equal modules, so at least a third of the
    // rounds must compile.
    EXPECT_GT(compiled, 500);
    EXPECT_GT(passedOverWouldMatter, 100);
}

// Reading a header again opens its groups under the ones open at the #include; a
// header passed over must fail there as reading it would.
TEST(GuardedHeaders, PassingOverFailsWhereReadingWouldNestTooDeeply)
{
    std::string header = "#ifndef G\n#define G\n";
    for (int i = 0; i < 60; ++i)
        header += "#if 1\n";
    for (int i = 0; i < 60; ++i)
        header += "#endif\n";
    header += "#endif\n";
    std::string script = "#include \"h.h\"\n";
    for (int i = 0; i < 150; ++i)
        script += "#if 1\n";
    script += "#include \"h.h\"\n";
    for (int i = 0; i < 150; ++i)
        script += "#endif\n";
    const MemoryFiles files{{"test.rc", script}, {"h.h", header}};
    const std::string reading = Outcome(CompileBothWays("test.rc", files, false));
    // The plain reading is pinned to a fixed message first. Comparing the two runs alone would
    // also pass if neither of them failed.
    EXPECT_EQ(reading, "h.h:52:1: conditionals nested too deeply");
    EXPECT_EQ(Outcome(CompileBothWays("test.rc", files, true)), reading);
}

// ---------------------------------------------------------------------------------
// Files by identity

// Files of a map whose every spelling of a path is one file, counting each read.
class SpelledFiles : public FileSource {
public:
    explicit SpelledFiles(MemoryFiles files, std::uint64_t claimedSize = 0)
        : m_files(std::move(files))
        , m_claimedSize(claimedSize)
    {
    }

    std::optional<FileIdentity> Identify(const std::string& path) const override
    {
        // The identity is looked up under the normalised path and carries that path, so every
        // spelling of a file gets an equal identity.
        auto identity = m_files.Identify(Canonical(path));
        if (identity && m_claimedSize)
            identity->size = m_claimedSize;
        return identity;
    }
    std::optional<std::string> Read(const std::string& path) const override
    {
        // The count is kept under the normalised path, so reads through different spellings add up
        // in one entry.
        ++reads[Canonical(path)];
        return m_files.Read(Canonical(path));
    }

    // Mutable because Read is const in the interface, yet has to record the call.
    mutable std::map<std::string, int> reads;

private:
    static std::string Canonical(const std::string& path)
    {
        // Works on the text alone: "sub/../big.h" becomes "big.h" without touching the disk, so
        // sub need not exist.
        return std::filesystem::path(path).lexically_normal().string();
    }
    MemoryFiles m_files;
    std::uint64_t m_claimedSize;
};

TEST(FileIdentity, AFileReachedByManySpellingsIsReadOnceAndNamedByTheFirst)
{
    std::string script;
    const char* spellings[] = {"big.h", "./big.h", "sub/../big.h", "sub/./../big.h", ".//big.h", "sub/../sub/../big.h"};
    for (const char* spelling : spellings)
        script += "#include \"" + std::string(spelling) + "\"\n";
    script += "1 DIALOGEX 0,0,W,1\nBEGIN\nEND\n";
    // The header undefines W before defining it, so it can be taken in six times without clashing
    // with itself.
    const SpelledFiles files(MemoryFiles{{"test.rc", script}, {"big.h", "#undef W\n#define W 4\n"}});
    const auto result = Compile("test.rc", files);
    // The message after << is evaluated only when the assertion fails. On success
    // std::get<Diagnostic> would throw, as the result holds no diagnostic.
    ASSERT_TRUE(std::holds_alternative<CompileOutput>(result)) << std::get<Diagnostic>(result).ToString();
    // Six includes but one read: the contents are kept and used again. Comparing the whole map
    // also shows that no other path was read.
    EXPECT_EQ(files.reads, (std::map<std::string, int>{{"big.h", 1}, {"test.rc", 1}}));
    // The depfile names each path; the tool folds the spellings into one.
    const auto& dependencies = std::get<CompileOutput>(result).dependencies;
    // The entry script comes first in the list.
    EXPECT_EQ(dependencies.front(), "test.rc");
    // Single dots and doubled slashes are dropped from the names, but ".." is kept, because a
    // directory that is a link can make "sub/.." a different place. The six spellings thus leave
    // three names, and the set ignores their order.
    EXPECT_EQ(std::set<std::string>(dependencies.begin(), dependencies.end()),
              (std::set<std::string>{"test.rc", "big.h", "sub/../big.h", "sub/../sub/../big.h"}));
}

TEST(FileIdentity, AFileLargerThanTheLimitIsRefusedBeforeItIsRead)
{
    const struct {
        const char* what;
        std::string script;
        std::string expected;
    } cases[] = {
        {"the script", "", "test.rc: file 'test.rc' is larger than the 64 MiB a file may have"},
        {"an include", "#include \"h.h\"\n", "test.rc:1:10: file 'h.h' is larger than the 64 MiB a file may have"},
        {"an icon", "1 ICON \"h.h\"\n", "test.rc:1:8: file 'h.h' is larger than the 64 MiB a file may have"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the files that are not the script claim the size, except for the first row.
        struct Claimed : SpelledFiles {
            using SpelledFiles::SpelledFiles;
            // Set after construction, since the inherited constructors do not take it.
            bool scriptToo = false;
            std::optional<FileIdentity> Identify(const std::string& path) const override
            {
                auto identity = SpelledFiles::Identify(path);
                // One byte over the limit is enough to test the boundary, and as only the claimed
                // size is large, no such amount of memory is needed.
                if (identity && (path != "test.rc" || scriptToo))
                    identity->size = kMaxFileBytes + 1;
                return identity;
            }
        };
        Claimed files(MemoryFiles{{"test.rc", c.script}, {"h.h", ""}});
        // An empty script marks the first row, where the script itself is too large. Its message
        // has no line or column, because no statement asked for the file.
        files.scriptToo = c.script.empty();
        EXPECT_EQ(Outcome(Compile("test.rc", files)), c.expected);
        // The size has to be refused from the identity alone. Had h.h been read first, its few
        // real bytes would have counted here.
        EXPECT_EQ(files.reads.count("h.h"), 0u);
    }
}

// ---------------------------------------------------------------------------------
// Messages quote the input briefly, control characters escaped

TEST(Messages, QuoteABoundedEscapedExcerpt)
{
    // 16 << 20 is 16777216 digits, so a message that quoted the whole token would be as long as
    // the script.
    const std::string longToken(16 << 20, '7');
    // The expected texts hold a visible backslash followed by letters or digits, not the control
    // character. In the icon row the script itself contains a backslash and an n, which the
    // compiler turns into a line break and the message turns back; the include rows contain the
    // raw bytes. Names such as "a\x01" "b.h" are split into two literals because b is a hex digit
    // and would otherwise be taken into the escape.
    const struct {
        const char* what;
        std::string script;
        std::string expected;
        // Defaulted so that a row whose script needs no other file can leave it out.
        MemoryFiles files = {};
    } cases[] = {
        {"a 16 MB bad token", "1 DIALOGEX 0,0,7x" + longToken + ",1\n",
         "test.rc:1:16: bad number '7x77777777777777777777777777777777777777...'"},
        {"a 16 MB name", "1 DIALOGEX 0,0,A" + longToken + ",1\n",
         "test.rc:1:16: undefined identifier 'A777777777777777777777777777777777777777...'"},
        {"a line break in an icon's file name", "1 ICON \"a\\nb.ico\"\n", "test.rc:1:8: cannot open file 'a\\nb.ico'"},
        {"control characters in an include's name", "#include \"a\x01\tb\x7f.h\"\n",
         "test.rc:1:10: cannot open include file 'a\\x01\\tb\\x7f.h'"},
        {"a control character in the name of the file that holds the error", "#include \"a\x01" "b.h\"\n",
         "a\\x01b.h:1:1: unknown statement 'oops'", MemoryFiles{{"a\x01" "b.h", "oops\n"}}},
        {"a long #error", "#error " + std::string(1000, 'e') + "\n", "test.rc:1:1: #error " + std::string(200, 'e') + "..."},
        {"a duplicate key with a line break", "1 VERSIONINFO\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"040904B0\"\n"
                                            "  BEGIN\n   VALUE \"a\\rb\", \"\"\n   VALUE \"a\\rb\", \"\"\n",
         "test.rc:8:10: VALUE \"a\\rb\" given twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf(c.script, c.files), c.expected);
    }
}

TEST(Depfile, NamesAreEscapedAsMakeReadsThemOrRefused)
{
    // A space and a # get a backslash and a $ is doubled, while % and * stay as they are. Names
    // with a line break, tab, colon or backslash are refused as a whole, not written in some
    // altered form.
    const struct {
        std::string name;
        std::string written;  // empty: refused
    } cases[] = {
        {"/src/plain.h", "/src/plain.h"},
        {"/src/a b.h", "/src/a\\ b.h"},
        {"/src/c#d.h", "/src/c\\#d.h"},
        {"/src/e$f.h", "/src/e$$f.h"},
        {"/src/p%q*.h", "/src/p%q*.h"},
        {"/src/a\nb.ico", ""},
        {"/src/a\tb.h", ""},
        {"/src/g:h.h", ""},
        {"/src/x\\y.h", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string refused;
        // The plain first.rc comes before the tested name, so the refused name must be the
        // offending one and not simply the first in the list.
        const auto rule = DepfileRule("/out/t.stamp", {"/src/first.rc", c.name}, refused);
        if (c.written.empty()) {
            EXPECT_FALSE(rule);
            EXPECT_EQ(refused, c.name);
        } else {
            // Each dependency is on a line of its own, and each line but the last ends in a
            // backslash that continues the rule. value_or turns a refusal into a readable
            // mismatch.
            EXPECT_EQ(rule.value_or("(refused)"), "/out/t.stamp: \\\n  /src/first.rc \\\n  " + c.written + "\n");
        }
    }
    std::string refused;
    // The target follows the same rules as the dependencies, even when there are none.
    EXPECT_FALSE(DepfileRule("/out/a:b", {}, refused));
    EXPECT_EQ(refused, "/out/a:b");
}

// ---------------------------------------------------------------------------------
// Macro expansion bounded per use

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    // Reserving the full length avoids repeated growth for the large inputs below. times must not
    // be negative, as the cast would make it a huge size.
    out.reserve(text.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST(MacroExpansion, BoundedPerUseNotOverTheScript)
{
    // A15 expands to 32768 ones joined by plus signs, which is allowed, while A40 is far beyond
    // any limit and is defined here but not used.
    std::string doubling = "#define A0 1\n";
    for (int i = 1; i <= 40; ++i)
        doubling += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " + A" + std::to_string(i - 1) + "\n";
    std::string chain = "#define C0 1\n";
    for (int i = 1; i <= 100001; ++i)
        chain += "#define C" + std::to_string(i) + " C" + std::to_string(i - 1) + "\n";
    const std::string dialog = "1 DIALOGEX 0,0,W,1\nBEGIN\nEND\n";
    const struct {
        const char* what;
        std::string script;
        std::string expected;
    } cases[] = {
        {"50,001 lines each using a macro five times",
         "#define ONE 1\n#define W 1\n" + Repeat("#if ONE + ONE + ONE + ONE + ONE\n#endif\n", 50001) + dialog,
         "(compiled)"},
        {"one use expanding to 131,071 tokens", doubling + "#if A15\n#endif\n", "(compiled)"},
        {"a chain of 100,001 macros", chain + "#if C100001\n#endif\n",
         "test.rc:100003:5: macro expansion nested too deeply (more than 100000 macros in one use)"},
        {"expansions a hundred times the script's size", doubling + Repeat("#if A15\n#endif\n", 400),
         "test.rc:44:5: macro expansions too large for the script (more than 100 tokens for each of its own)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf(c.script), c.expected);
    }
}

// ---------------------------------------------------------------------------------
// The version block as emitted

TEST(EmittedVersion, FixedFieldsAndTranslationAsWritten)
{
    // Flags are combined bit by bit: VS_FF_DEBUG is 1 and VS_FF_PATCHED is 4, which gives
    // 0x00000005. The row with only FILEVERSION 0 shows that fields left out become zero, and
    // "PRODUCTVERSION 5,6" that missing version parts do, giving {5, 6, 0, 0}. The comma in
    // ".translationCodepage = 0," pins the end of the number, so that a longer one starting with 0
    // would not match.
    const struct {
        const char* fields;     // fixed fields of the VERSIONINFO
        const char* translation;
        std::vector<std::string> lines;  // each must appear in the emitted source
    } cases[] = {
        {"FILEOS VOS_NT_WINDOWS32\n FILEFLAGS VS_FF_DEBUG | VS_FF_PATCHED", "0x407, 1252",
         {".fileOS = 0x00040004u", ".fileFlags = 0x00000005u", ".translationLanguage = 0x0407u",
          ".translationCodepage = 1252"}},
        {"FILEOS VOS_DOS_WINDOWS16\n FILEFLAGS VS_FF_PRERELEASE | VS_FF_PRIVATEBUILD", "0x409, 1200",
         {".fileOS = 0x00010001u", ".fileFlags = 0x0000000Au", ".translationLanguage = 0x0409u",
          ".translationCodepage = 1200"}},
        {"FILEOS VOS_DOS_WINDOWS32\n FILEFLAGS VS_FF_INFOINFERRED | VS_FF_SPECIALBUILD", "0, 0",
         {".fileOS = 0x00010004u", ".fileFlags = 0x00000030u", ".translationLanguage = 0x0000u",
          ".translationCodepage = 0,"}},
        {"FILEOS VOS_DOS\n FILEFLAGSMASK VS_FFI_FILEFLAGSMASK\n FILETYPE VFT_UNKNOWN\n FILESUBTYPE VFT2_UNKNOWN",
         "65535, 65535",
         {".fileOS = 0x00010000u", ".fileFlagsMask = 0x0000003Fu", ".fileType = 0x00000000u",
          ".fileSubtype = 0x00000000u", ".translationLanguage = 0xFFFFu", ".translationCodepage = 65535"}},
        {"FILEOS VOS_NT\n FILETYPE VFT_DRV\n FILESUBTYPE 3", "1, 2",
         {".fileOS = 0x00040000u", ".fileType = 0x00000003u", ".fileSubtype = 0x00000003u"}},
        {"FILEOS VOS__WINDOWS16 | VOS__BASE | VOS_UNKNOWN\n FILETYPE VFT_FONT", "1, 2", {".fileOS = 0x00000001u", ".fileType = 0x00000004u"}},
        {"FILEOS VOS__WINDOWS32\n FILETYPE VFT_VXD", "1, 2", {".fileOS = 0x00000004u", ".fileType = 0x00000005u"}},
        {"FILEVERSION 0", "1, 2",
         {".fileFlagsMask = 0x00000000u", ".fileFlags = 0x00000000u", ".fileOS = 0x00000000u", ".fileType = 0x00000000u",
          ".fileSubtype = 0x00000000u", ".fileVersion = {0, 0, 0, 0}", ".productVersion = {0, 0, 0, 0}"}},
        {"FILETYPE VFT_STATIC_LIB\n FILEVERSION 1,2,3,4\n PRODUCTVERSION 5,6", "1, 2",
         {".fileType = 0x00000007u", ".fileVersion = {1, 2, 3, 4}", ".productVersion = {5, 6, 0, 0}"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        // A Translation value is always written, so the fixed fields are tested inside a complete
        // version block.
        const Script script = MustCompile(std::string("1 VERSIONINFO\n ") + c.fields +
                                          "\nBEGIN\n BLOCK \"VarFileInfo\"\n BEGIN\n  VALUE \"Translation\", " +
                                          c.translation + "\n END\nEND\n");
        const std::string source = EmitSource(script, "Resources", "test.rc");
        // The lines are searched for separately, so their order and the rest of the source are
        // left open. If the script did not compile, the empty Script is emitted and the missing
        // lines are reported as well.
        for (const std::string& line : c.lines)
            EXPECT_NE(source.find(line), std::string::npos) << line << "\n" << source;
    }
}

}  // namespace
}  // namespace rc::compiler
