// Input built to make the compiler recurse, loop or blow up must end in an error, and
// randomly damaged scripts must end in a result or an error with a sane position:
// never a crash, a hang or a sanitizer report.

#include "Emitter.h"
#include "MemoryFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace rc::compiler {
namespace {

using test::MemoryFiles;

// Success comes back as the text "(compiled)" instead of failing here, so a row whose input
// compiles after all shows up as an ordinary mismatch against the expected diagnostic, with both
// strings printed.
std::string ErrorOf(MemoryFiles files)
{
    const auto result = Compile("test.rc", files);
    if (const auto* diagnostic = std::get_if<Diagnostic>(&result))
        return diagnostic->ToString();
    return "(compiled)";
}

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// The rows hold the exact position at which each limit trips, so changing a limit in the compiler
// means changing its row here. An exact match also keeps an error from some other stage from
// passing for the intended one.
TEST(HostileInput, RecursionAndBlowUpAreBounded)
{
    // Every header of the include chain includes the next one twice: 2^16 includes
    // if nothing counted them.
    MemoryFiles includeChain{{"test.rc", "#include \"h0.h\"\n"}};
    for (int i = 0; i < 16; ++i) {
        const std::string next = "#include \"h" + std::to_string(i + 1) + ".h\"\n";
        includeChain.Set("h" + std::to_string(i) + ".h", next + next);
    }
    // The last header exists but is empty, so the chain ends in a file that opens, and the count
    // of includes is what fails, not a missing header.
    includeChain.Set("h16.h", "");

    // Every macro names the one before twice: 2^40 tokens when #if expands it.
    std::string macros = "#define A0 1\n";
    for (int i = 1; i <= 40; ++i)
        macros += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " + A" + std::to_string(i - 1) + "\n";

    // "1 DIALOGEX 0,0," fills 15 columns, so column 216 is the 201st parenthesis or minus: 200
    // levels pass and the next one fails. The #if nests trip at the same depth, at the 201st #if
    // line and at column 205, which is four columns of "#if " plus 201. Macros that name each
    // other stop when A comes round again, and the name left over is reported where the script
    // used it. The zero byte row passes its length, 19, because a string made from the bare
    // literal would end before the zero.
    const struct {
        const char* what;
        MemoryFiles files;
        std::string expected;
    } cases[] = {
        {"parentheses nested 100000 deep", {{"test.rc", "1 DIALOGEX 0,0," + Repeat("(", 100000)}},
         "test.rc:1:216: expression nested too deeply"},
        {"unary minus 100000 times", {{"test.rc", "1 DIALOGEX 0,0," + Repeat("-", 100000)}},
         "test.rc:1:216: expression nested too deeply"},
        {"#if nested 100000 deep", {{"test.rc", Repeat("#if 1\n", 100000)}},
         "test.rc:201:1: conditionals nested too deeply"},
        {"#if expression nested 100000 deep", {{"test.rc", "#if " + Repeat("(", 100000) + "\n#endif\n"}},
         "test.rc:1:205: #if expression nested too deeply"},
        {"a header that includes itself", {{"test.rc", "#include \"a.h\"\n"}, {"a.h", "#include \"a.h\"\n"}},
         "a.h:1:10: #include nested too deeply"},
        {"a header chain that doubles at each level", includeChain, "h12.h:1:10: too many #include directives"},
        {"a macro that doubles at each level", {{"test.rc", macros + "#if A40\n#endif\n"}},
         "test.rc:42:5: macro expansion too large (more than 250000 tokens from one use)"},
        {"two macros naming each other", {{"test.rc", "#define A B\n#define B A\n1 DIALOGEX 0,0,A,1\nBEGIN\nEND\n"}},
         "test.rc:3:16: undefined identifier 'A'"},
        {"a lone quote at the end", {{"test.rc", "1 DIALOGEX 0,0,1,1\nCAPTION \""}}, "test.rc:2:9: unterminated string"},
        {"a backslash at the very end", {{"test.rc", "#define A \\"}}, "test.rc:1:11: unexpected character '\\'"},
        {"a zero byte in the script", {{"test.rc", std::string("1 DIALOGEX 0,0,1,1\0", 19)}},
         "test.rc:1:19: unexpected character byte 0x00"},
        {"a block comment left open in a header", {{"test.rc", "#include \"h.h\"\n"}, {"h.h", "#define A 1 /*"}},
         "h.h:1:13: unterminated comment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf(c.files), c.expected);
    }
}

// What a compilation made, in a line a table row can state.
std::string Summary(const CompileResult& result)
{
    if (const auto* diagnostic = std::get_if<Diagnostic>(&result))
        return diagnostic->ToString();
    const auto& output = std::get<CompileOutput>(result);
    std::string summary = std::to_string(output.script.dialogs.size()) + " dialogs";
    // front() needs a dialog to exist, and a script that holds only a version block has none.
    if (!output.script.dialogs.empty())
        summary += ", width " + std::to_string(output.script.dialogs.front().cx);
    if (output.script.version)
        summary += ", " + std::to_string(output.script.version->strings.size()) + " strings";
    summary += ", read";
    // Names are joined in the order of the dependency list, so a row checks that order too, and
    // that a header included many times is listed once.
    for (const std::string& file : output.dependencies)
        summary += " " + file;
    return summary;
}

// The running number starts at 1: Lines(2, "", " X\n") gives "1 X\n2 X\n". That makes it usable as
// a resource id, for which 0 is out of range.
std::string Lines(int count, const std::string& before, const std::string& after)
{
    std::string lines;
    for (int i = 1; i <= count; ++i)
        lines += before + std::to_string(i) + after;
    return lines;
}

// Each name stands for just one other, so A5000 ends as the single token 1 but takes thousands of
// steps to get there. This strains depth, where the doubling macros strain size.
std::string Chain(int links)
{
    std::string chain = "#define A0 1\n";
    for (int i = 1; i <= links; ++i)
        chain += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + "\n";
    return chain;
}

// Inputs far larger than real scripts compile to what they say, in time that the
// benchmark (rc_bench) shows growing in step with them.
TEST(HostileInput, LongInputsCompileToWhatTheyWrite)
{
    // W is left undefined here. The rows that add this dialog define it, so the width in the
    // summary shows what the macros came to.
    const std::string dialog = "1 DIALOGEX 0,0,W,1\nBEGIN\nEND\n";
    const struct {
        const char* what;
        MemoryFiles files;
        std::string expected;
    } cases[] = {
        {"a chain of 5000 definitions in a statement", {{"test.rc", Chain(5000) + "#define W A5000\n" + dialog}},
         "1 dialogs, width 1, read test.rc"},
        {"a chain of 5000 definitions in #if",
         {{"test.rc", Chain(5000) + "#if A5000 == 1\n#define W 7\n#endif\n" + dialog}},
         "1 dialogs, width 7, read test.rc"},
        {"5000 VALUE lines",
         {{"test.rc", "1 VERSIONINFO\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"040904B0\"\n  BEGIN\n" +
                          Lines(5000, "   VALUE \"K", "\", \"v\"\n") + "  END\n END\nEND\n"}},
         "0 dialogs, 5000 strings, read test.rc"},
        {"a VALUE key again after 5000 others",
         {{"test.rc", "1 VERSIONINFO\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"040904B0\"\n  BEGIN\n" +
                          Lines(5000, "   VALUE \"K", "\", \"v\"\n") + "   VALUE \"K17\", \"v\"\n"}},
         "test.rc:5007:10: VALUE \"K17\" given twice"},
        {"5000 dialogs", {{"test.rc", Lines(5000, "", " DIALOGEX 0,0,3,1\nBEGIN\nEND\n")}},
         "5000 dialogs, width 3, read test.rc"},
        {"a dialog id again after 5000 others, and once more in another language",
         {{"test.rc", Lines(5000, "", " DIALOGEX 0,0,3,1\nBEGIN\nEND\n") +
                          "LANGUAGE 7, 1\n17 DIALOGEX 0,0,3,1\nBEGIN\nEND\n"
                          "LANGUAGE 0, 0\n17 DIALOGEX 0,0,3,1\nBEGIN\nEND\n"}},
         "test.rc:15006:1: duplicate dialog resource 17"},
        {"a header included 900 times is one dependency",
         {{"test.rc", Lines(900, "#include \"h.h\" // ", "\n") + dialog}, {"h.h", "#undef W\n#define W 4\n"}},
         "1 dialogs, width 4, read test.rc h.h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Summary(Compile("test.rc", c.files)), c.expected);
    }
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    // A file that does not open leaves only the fail bit set, so neither test holds and the path
    // is reported. The failure is not fatal, and the caller gets an empty string.
    EXPECT_TRUE(in.good() || in.eof()) << path;
    return contents.str();
}

// The text after the last newline counts as a line, so "a\n" has 2 and an empty text has 1. An
// error reported at the very end of the input is then still in range.
std::size_t LineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// Damages the script in one of a few ways that real mistakes and hostile input have in
// common: bytes gone, bytes added, pieces of syntax dropped in, text repeated or cut.
void Mutate(std::string& text, std::mt19937& random)
{
    // Directives start with a newline so that they land at the start of a line wherever they are
    // inserted. The zero byte is built by length, as a literal would give an empty string.
    static const std::string kFragments[] = {
        "BEGIN", "END", "\"", "(", ")", "NOT ", "|", ",", "\n#if 1\n", "\n#endif\n", "\n#else\n",
        "\n#define IDOK IDOK\n", "\n#define IDC_TITLE (IDC_TITLE + 1)\n", "/*", "*/", "\\", "0x", "L\"",
        "\n#include \"resource.h\"\n", "DIALOGEX", "VERSIONINFO", "BLOCK", "VALUE", std::string(1, '\0'), "\xff",
        "99999999999", "-", "{", "}", "\n#", "defined(", "\nIDR_MAINFRAME ICON \"res\\\\PLOM16.ico\"\n", "\"\"",
        "\n#undef IDC_PERFORM\n", "/", "~", "&", "\n", "CONTROL", "FONT 8, \"x\", 700, 1, 255\n",
    };
    // The result runs from 0 to size inclusive. The end is a legal place for insert, erase, substr
    // and resize, so no caller needs a check for empty text.
    auto position = [&](std::size_t size) { return size == 0 ? 0 : random() % (size + 1); };
    switch (random() % 6) {
    case 0: {
        const std::size_t at = position(text.size());
        // erase stops at the end of the text, so a count of up to 24 may reach past it.
        text.erase(at, 1 + random() % 24);
        break;
    }
    case 1:
        text.insert(position(text.size()), 1, static_cast<char>(random() % 256));
        break;
    case 2:
    case 3:
        text.insert(position(text.size()), kFragments[random() % std::size(kFragments)]);
        break;
    case 4: {
        const std::size_t at = position(text.size());
        // The slice is a copy taken before the insert, so it stays intact while the text moves. At
        // the end of the text it is empty and the edit changes nothing.
        const std::string slice = text.substr(at, 1 + random() % 80);
        text.insert(position(text.size()), slice);
        break;
    }
    default:
        // The position is at most the current size, so this only shortens, possibly to nothing.
        text.resize(position(text.size()));
        break;
    }
}

TEST(HostileInput, DamagedScriptsCompileOrFailWithAPosition)
{
    const std::string script = ReadFile(PLOM16_SOURCE_DIR "/PLOM16.rc");
    const std::string header = ReadFile(PLOM16_SOURCE_DIR "/resource.h");
    const std::string icon = ReadFile(PLOM16_SOURCE_DIR "/res/PLOM16.ico");
    ASSERT_FALSE(script.empty());

    // A fixed seed repeats the same damage on each run of a build, so a failing round can be
    // reproduced.
    std::mt19937 random(20240611);
    int compiled = 0, failed = 0;
    for (int round = 0; round < 3000; ++round) {
        // Every round starts from the undamaged texts; otherwise damage would pile up until
        // nothing compiled.
        std::string damagedScript = script, damagedHeader = header;
        const int edits = 1 + static_cast<int>(random() % 4);
        // About one edit in five goes to the header, so errors are also placed in an included
        // file.
        for (int i = 0; i < edits; ++i)
            Mutate(random() % 5 == 0 ? damagedHeader : damagedScript, random);
        MemoryFiles files{{"dlg/PLOM16.rc", damagedScript}, {"dlg/resource.h", damagedHeader},
                          {"dlg/res/PLOM16.ico", icon}};
        const auto result = Compile("dlg/PLOM16.rc", files);
        if (const auto* output = std::get_if<CompileOutput>(&result)) {
            ++compiled;
            // A damaged script that still compiles must also get through the emitter, which then
            // sees odd but accepted values.
            EXPECT_FALSE(EmitSource(output->script, "Resources", "PLOM16.rc").empty());
            continue;
        }
        ++failed;
        const Diagnostic& d = std::get<Diagnostic>(result);
        // The map points at this round's damaged texts, because positions refer to what was
        // compiled and not to the originals.
        const std::map<std::string, const std::string*> known{
            {"dlg/PLOM16.rc", &damagedScript}, {"dlg/resource.h", &damagedHeader}, {"dlg/res/PLOM16.ico", &icon}};
        const auto file = known.find(d.file);
        ASSERT_NE(file, known.end()) << d.ToString();
        EXPECT_GE(d.line, 1) << d.ToString();
        // Lines are checked against both ends of the file, columns only from below.
        EXPECT_LE(static_cast<std::size_t>(d.line), LineCount(*file->second)) << d.ToString();
        EXPECT_GE(d.column, 1) << d.ToString();
        EXPECT_FALSE(d.message.empty());
    }
    // Both outcomes must occur, or the damage is too mild or too harsh to test anything.
    EXPECT_GT(compiled, 50);
    EXPECT_GT(failed, 50);
}

}  // namespace
}  // namespace rc::compiler
