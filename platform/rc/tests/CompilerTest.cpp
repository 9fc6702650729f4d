// The compiler on small scripts held in memory: what each statement compiles to, what
// the preprocessor makes of header boilerplate, and the error each broken script gets.

#include "MemoryFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rc::compiler {
namespace {

using test::MemoryFiles;
using test::TinyIcon;

// Errors from these helpers name the script "test.rc", which is why the expected messages start
// with that name. Headers and icons that the script refers to come in through `files`, taken by
// value because the script is added to them.
CompileResult CompileScript(const std::string& text, MemoryFiles files = {})
{
    files.Set("test.rc", text);
    return Compile("test.rc", files);
}

// For scripts that are expected to compile. A failure is recorded with the diagnostic and the
// script text, and the caller gets an empty Script, so it has to check the number of resources
// before it indexes into them.
Script MustCompile(const std::string& text, MemoryFiles files = {})
{
    auto result = CompileScript(text, std::move(files));
    if (const auto* diagnostic = std::get_if<Diagnostic>(&result)) {
        // ADD_FAILURE and not a fatal ASSERT, because GoogleTest's fatal assertions work only in
        // functions that return void.
        ADD_FAILURE() << "did not compile: " << diagnostic->ToString() << "\n" << text;
        return {};
    }
    return std::get<CompileOutput>(result).script;
}

std::string ErrorOf(const std::string& text, MemoryFiles files = {})
{
    auto result = CompileScript(text, std::move(files));
    if (const auto* diagnostic = std::get_if<Diagnostic>(&result))
        return diagnostic->ToString();
    // No diagnostic reads like this, so a script that compiles by mistake shows up as a plain
    // mismatch with the expected message.
    return "(compiled)";
}

// The one control of a dialog made of it.
Control OnlyControl(const std::string& statement)
{
    // The wrapper is a DIALOGEX because a control's help id is an error in a plain DIALOG, and
    // some of the statements tested here give one.
    const Script script = MustCompile("1 DIALOGEX 0, 0, 100, 100\nBEGIN\n    " + statement + "\nEND\n");
    // Also reached after a failed compile, which returns a Script without dialogs. The log then
    // holds two failures for one statement, and the first gives the cause.
    if (script.dialogs.size() != 1 || script.dialogs[0].items.size() != 1) {
        ADD_FAILURE() << "expected one control from: " << statement;
        return {};
    }
    return script.dialogs[0].items[0];
}

// The counterpart of OnlyControl for tests that write the whole dialog themselves, with header
// files or statements before it where they need them.
Dialog OnlyDialog(const std::string& text, MemoryFiles files = {})
{
    const Script script = MustCompile(text, std::move(files));
    if (script.dialogs.size() != 1) {
        ADD_FAILURE() << "expected one dialog from:\n" << text;
        return {};
    }
    return script.dialogs[0];
}

// ---------------------------------------------------------------------------------
// Style words

struct ControlStyleCase {
    const char* what;
    // The statement as a person would write it, with style names and the short control keywords.
    const char* symbolic;
    // The same control as a generic CONTROL statement with plain numbers. CONTROL adds only the
    // child and visible bits, so the numbers have to spell out the tab stop, border or group bit
    // that the short keyword implies.
    const char* numeric;
    // The finished word, with the default bits of the statement included.
    std::uint32_t style;
    std::uint32_t exStyle;
};

// Checks two routes to one style word. DEFPUSHBUTTON starts from child 0x40000000, visible
// 0x10000000, tab stop 0x10000 and button kind 1, which makes 0x50010001. The CONTROL form starts
// from 0x50000000 and gets the remaining 0x10001 from its style argument.
TEST(ControlStyle, SymbolicAndNumericFormsGiveTheSameWords)
{
    // Styles are combined with the defaults and do not replace them. The centred edit starts at
    // 0x50810000, gains 0x801, and loses border 0x800000 and tab stop 0x10000 through NOT, which
    // leaves 0x50000801. CTEXT with SS_RIGHT keeps both alignment bits, 1 and 2, and ends in 3. In
    // the last row NOT WS_GROUP clears 0x20000, the next term sets it again and SS_NOPREFIX adds
    // 0x80, so the order of the terms decides the result.
    const ControlStyleCase cases[] = {
        {"default push button", R"(DEFPUSHBUTTON "Exit Program",IDOK,212,177,101,16)",
         R"(CONTROL "Exit Program",1,"Button",0x00010001,212,177,101,16)", 0x50010001, 0},
        {"multi-line read-only edit with a static edge",
         "EDITTEXT 1001,7,120,306,52,ES_MULTILINE | ES_READONLY,WS_EX_STATICEDGE",
         R"(CONTROL "",1001,"Edit",0x00810804L,7,120,306,52,0x20000L)", 0x50810804, 0x20000},
        {"group box with centred title", R"(GROUPBOX "Opto Input",IDC_STATIC,165,86,139,28,BS_CENTER)",
         R"(CONTROL "Opto Input",-1,"Button",0x307,165,86,139,28)", 0x50000307, 0},
        {"read-only centred edit without border or tab stop",
         "EDITTEXT 1002,18,99,130,14,ES_CENTER | ES_READONLY | NOT WS_BORDER | NOT WS_TABSTOP",
         R"(CONTROL "",1002,"Edit",2049,18,99,130,14)", 0x50000801, 0},
        {"left-aligned label", R"(LTEXT "Base",IDC_STATIC,41,59,138,8)",
         R"(CONTROL "Base",-1,"Static",0x20000,41,59,138,8)", 0x50020000, 0},
        {"editable bordered edit", "EDITTEXT 1004,182,57,40,14,ES_LEFT,WS_EX_STATICEDGE",
         R"(CONTROL "",1004,EDIT,8454144,182,57,40,14,131072)", 0x50810000, 0x20000},
        {"centred and right-aligned text", R"(CTEXT "c",7,0,0,10,10,SS_RIGHT)",
         R"(CONTROL "c",7,"Static",0x00020003,0,0,10,10)", 0x50020003, 0},
        {"push button without tab stop", R"(PUSHBUTTON "p",8,0,0,10,10,NOT WS_TABSTOP)",
         R"(CONTROL "p",8,"Button",0,0,0,10,10)", 0x50000000, 0},
        {"hidden control", R"(CONTROL "x",5,"Button",BS_AUTOCHECKBOX | NOT WS_VISIBLE,0,0,10,10)",
         R"(CONTROL "x",5,"Button",NOT 0x10000000 | 3,0,0,10,10)", 0x40000003, 0},
        {"arithmetic inside one term", "EDITTEXT 10,0,0,1,1,(ES_MULTILINE | ES_WANTRETURN) & ~ES_WANTRETURN",
         R"(CONTROL "",10,"edit",0x800000 + 0x10000 + 4,0,0,1,1)", 0x50810004, 0},
        {"NOT applies left to right", R"(LTEXT "t",3,0,0,1,1,NOT WS_GROUP | WS_GROUP | SS_NOPREFIX)",
         R"(CONTROL "t",3,"static",0x20080,0,0,1,1)", 0x50020080, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Control symbolic = OnlyControl(c.symbolic);
        const Control numeric = OnlyControl(c.numeric);
        // GoogleTest prints integers in decimal, so the message adds the word in hexadecimal,
        // where the bits can be read.
        EXPECT_EQ(symbolic.style, c.style) << std::hex << symbolic.style;
        EXPECT_EQ(numeric.style, c.style) << std::hex << numeric.style;
        EXPECT_EQ(symbolic.exStyle, c.exStyle);
        EXPECT_EQ(numeric.exStyle, c.exStyle);
        // The rows spell the class as "Button", "edit" or a bare EDIT. The two forms match because
        // class names are stored in lower case.
        EXPECT_EQ(symbolic.className, numeric.className);
    }
}

// The statements here give no style of their own, or 0 where CONTROL demands one, so what comes
// out is the default word alone. A change to one keyword's defaults fails its own row.
TEST(ControlStyle, EachStatementStartsFromItsOwnDefaultBits)
{
    // Buttons other than the group box carry the tab stop 0x10000, the three text statements carry
    // the group bit 0x20000, and an edit carries border and tab stop, 0x810000. The low digit
    // tells the kinds of one class apart, such as 2 for CHECKBOX and 3 for AUTOCHECKBOX. The last
    // three rows show the ways to name a class: quoted text in mixed case, the numeric code 0x82
    // for static, and a bare word.
    const struct {
        const char* statement;
        const char* className;
        std::uint32_t style;
    } cases[] = {
        {R"(DEFPUSHBUTTON "a",1,0,0,1,1)", "button", 0x50010001},
        {R"(PUSHBUTTON "a",1,0,0,1,1)", "button", 0x50010000},
        {R"(CHECKBOX "a",1,0,0,1,1)", "button", 0x50010002},
        {R"(AUTOCHECKBOX "a",1,0,0,1,1)", "button", 0x50010003},
        {R"(GROUPBOX "a",1,0,0,1,1)", "button", 0x50000007},
        {R"(LTEXT "a",1,0,0,1,1)", "static", 0x50020000},
        {R"(CTEXT "a",1,0,0,1,1)", "static", 0x50020001},
        {R"(RTEXT "a",1,0,0,1,1)", "static", 0x50020002},
        {"EDITTEXT 1,0,0,1,1", "edit", 0x50810000},
        {R"(CONTROL "a",1,"msctls_Progress32",0,0,0,1,1)", "msctls_progress32", 0x50000000},
        {R"(CONTROL "a",1,0x82,0,0,0,1,1)", "static", 0x50000000},
        {R"(CONTROL "a",1,ComboBox,0,0,0,1,1)", "combobox", 0x50000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        const Control control = OnlyControl(c.statement);
        EXPECT_EQ(control.className, c.className);
        EXPECT_EQ(control.style, c.style) << std::hex << control.style;
    }
}

TEST(ControlStyle, OptionalFieldsOfDialogExControls)
{
    // After the four coordinates a short statement may give style, extended style and help id, in
    // that order. The style joins the defaults, 0x50020000 | 0x80, while the extended style has no
    // default and is stored as given.
    const Control label = OnlyControl(R"(LTEXT "Name &x",-1,1,2,3,4,SS_NOPREFIX,WS_EX_CLIENTEDGE,77)");
    EXPECT_EQ(label.id, -1);
    EXPECT_EQ(label.text, "Name &x");
    // Comparing vectors checks the four coordinates at once and prints them together on a failure.
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ((std::vector<int>{label.x, label.y, label.cx, label.cy}), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(label.style, 0x50020080u);
    EXPECT_EQ(label.exStyle, 0x200u);
    EXPECT_EQ(label.helpId, 77u);

    // CONTROL has its style before the coordinates, so the first value after them is already the
    // extended style. The -5 checks that a coordinate keeps its sign.
    const Control generic = OnlyControl(R"(CONTROL "g",9,"button",0,-5,6,7,8,WS_EX_STATICEDGE,12)");
    EXPECT_EQ(generic.x, -5);
    EXPECT_EQ(generic.exStyle, 0x20000u);
    EXPECT_EQ(generic.helpId, 12u);
}

struct DialogStyleCase {
    const char* what;
    // The lines between the DIALOGEX header and BEGIN. An empty string leaves a blank line there,
    // and the dialog gets its default style.
    const char* options;
    std::uint32_t style;
    std::uint32_t exStyle;
};

// The style word is made of the STYLE value, or 0x80880000 when there is none, plus the bits that
// other statements imply: CAPTION adds 0xC00000 and FONT adds 0x40.
TEST(DialogStyle, SymbolicAndNumericFormsAndImpliedBits)
{
    // Implied bits are combined with OR, so writing DS_SETFONT next to a FONT changes nothing. The
    // hexadecimal row gives 0x90C80080 and FONT raises it to 0x90C800C0; the decimal row has no
    // FONT, so its number already includes that bit. CAPTION without STYLE gives 0x80880000 |
    // 0xC00000 = 0x80C80000. With CAPTION placed before STYLE the bits must still be there, so a
    // later STYLE may replace the default but not what CAPTION implied.
    const DialogStyleCase cases[] = {
        {"symbolic, FONT adds DS_SETFONT",
         "STYLE DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU\nEXSTYLE WS_EX_APPWINDOW\n"
         "CAPTION \"c\"\nFONT 8, \"MS Sans Serif\"",
         0x90C800C0, 0x40000},
        {"hexadecimal with L suffix", "STYLE 0x90C80080L\nEXSTYLE 0x40000L\nCAPTION \"c\"\nFONT 8, \"MS Sans Serif\"",
         0x90C800C0, 0x40000},
        {"decimal", "STYLE 2429026496\nEXSTYLE 262144", 0x90C800C0, 0x40000},
        {"DS_SETFONT written out is not doubled", "STYLE WS_POPUP | DS_SETFONT\nFONT 8, \"f\"", 0x80000040, 0},
        {"no STYLE: popup, border, system menu", "", 0x80880000, 0},
        {"no STYLE, CAPTION adds the caption bits", "CAPTION \"c\"", 0x80C80000, 0},
        {"STYLE replaces the default", "STYLE WS_CHILD", 0x40000000, 0},
        {"CAPTION before STYLE still adds its bits", "CAPTION \"c\"\nSTYLE WS_POPUP", 0x80C00000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Dialog dialog = OnlyDialog(std::string("1 DIALOGEX 0, 0, 10, 10\n") + c.options + "\nBEGIN\nEND\n");
        EXPECT_EQ(dialog.style, c.style) << std::hex << dialog.style;
        EXPECT_EQ(dialog.exStyle, c.exStyle) << std::hex << dialog.exStyle;
    }
}

TEST(DialogTemplate, FontFieldsOfDialogExAndDialog)
{
    // In a DIALOGEX the face may be followed by weight, italic flag and character set. Each value
    // here differs from the field's zero default, so a field that is not filled in is noticed.
    const Dialog ex = OnlyDialog("7 DIALOGEX 1, 2, 30, 40\nFONT 9, \"Arial\", 700, 1, 0xEE\nBEGIN\nEND\n");
    EXPECT_TRUE(ex.extended);
    EXPECT_EQ(ex.fontPointSize, 9);
    EXPECT_EQ(ex.fontFace, "Arial");
    EXPECT_EQ(ex.fontWeight, 700);
    EXPECT_TRUE(ex.fontItalic);
    EXPECT_EQ(ex.fontCharset, 0xEE);

    // DISCARDABLE is accepted before the coordinates and leaves no trace in the Dialog. A plain
    // DIALOG cannot give weight, italic or character set, so those fields stay at zero.
    const Dialog plain = OnlyDialog("8 DIALOG DISCARDABLE 1, 2, 30, 40\nFONT 8, \"MS Sans Serif\"\nBEGIN\nEND\n");
    EXPECT_FALSE(plain.extended);
    EXPECT_EQ(plain.fontPointSize, 8);
    EXPECT_EQ(plain.fontWeight, 0);
    EXPECT_FALSE(plain.fontItalic);
    EXPECT_EQ(plain.fontCharset, 0);
    EXPECT_EQ((std::vector<int>{plain.x, plain.y, plain.cx, plain.cy}), (std::vector<int>{1, 2, 30, 40}));

    // Braces may stand in for BEGIN and END. Without a FONT statement the point size stays 0 and
    // the face empty.
    const Dialog none = OnlyDialog("9 DIALOGEX 0, 0, 1, 1\n{\n}\n");
    EXPECT_EQ(none.fontPointSize, 0);
    EXPECT_EQ(none.fontFace, "");
}

TEST(DialogTemplate, ControlsKeepTemplateOrder)
{
    // The ids 3, 1, 2 are neither rising nor falling, so sorting by id in either direction would
    // fail the test. The order matters because Windows derives the tab order of a dialog from it.
    const Dialog dialog = OnlyDialog("1 DIALOGEX 0,0,9,9\nBEGIN\n"
                                     "  LTEXT \"c\",3,0,0,1,1\n  EDITTEXT 1,0,0,1,1\n  PUSHBUTTON \"b\",2,0,0,1,1\n"
                                     "END\n");
    // A fatal check, because the lines below index into the items.
    ASSERT_EQ(dialog.items.size(), 3u);
    EXPECT_EQ(dialog.items[0].id, 3);
    EXPECT_EQ(dialog.items[1].id, 1);
    EXPECT_EQ(dialog.items[2].id, 2);
}

// ---------------------------------------------------------------------------------
// Tokens

TEST(Lexer, NumberForms)
{
    // Numbers are 32 bits wide, and -1 wraps to 0xFFFFFFFF. A leading zero does not mean octal in
    // a statement: "010" is ten here, though the same text counts as eight in an #if. The last row
    // checks precedence as well: 6 + 2 - 0 = 8.
    const struct {
        const char* written;
        std::uint32_t value;
    } cases[] = {
        {"10", 10},          {"0x1F", 31},        {"0X1f", 31},          {"10L", 10},
        {"0x10l", 16},       {"7u", 7},           {"0xFFFFFFFFUL", 0xFFFFFFFF}, {"4294967295", 0xFFFFFFFF},
        {"007", 7},          {"010", 10},          {"-1", 0xFFFFFFFF},  {"~0x0F", 0xFFFFFFF0}, {"2 * 3 + 4 / 2 - 1 % 1", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        // EXSTYLE is used because it takes a full 32-bit expression and has no default or implied
        // bits, so the parsed value can be read back unchanged.
        const Dialog dialog = OnlyDialog(std::string("1 DIALOGEX 0,0,1,1\nEXSTYLE ") + c.written + "\nBEGIN\nEND\n");
        EXPECT_EQ(dialog.exStyle, c.value);
    }
}

TEST(Lexer, StringForms)
{
    // The scripts are raw literals, so each backslash reaches the lexer as written. In the fourth
    // row \x41 and \101 are both the letter A, one in hexadecimal and one in octal. A backslash
    // before a letter that forms no escape, as in "res\PLOM16.ico", is kept, which is why paths
    // with single and with doubled backslashes give the same text.
    const struct {
        const char* written;
        // A std::string and not a char pointer, because one value contains a NUL. Its length of 10
        // is passed explicitly, since construction from a pointer would stop after "nul".
        std::string value;
    } cases[] = {
        {R"("plain")", "plain"},
        {R"("say ""hi""")", "say \"hi\""},
        {R"("a\tb\nc")", "a\tb\nc"},
        {R"("\x41\101\\")", "AA\\"},
        {R"("res\\PLOM16.ico")", "res\\PLOM16.ico"},
        {R"("res\PLOM16.ico")", "res\\PLOM16.ico"},
        {R"(L"wide")", "wide"},
        {R"("nul\0inside")", std::string("nul\0inside", 10)},
        {R"("")", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const Dialog dialog = OnlyDialog(std::string("1 DIALOGEX 0,0,1,1\nCAPTION ") + c.written + "\nBEGIN\nEND\n");
        EXPECT_EQ(dialog.caption, c.value);
    }
}

// Every line end of the script's lines is one of the row's; comments and directives
// end with them, and errors count lines by them.
TEST(Lexer, LineEndsOfEverySystem)
{
    const struct {
        const char* what;
        std::string end;
    } cases[] = {{"LF", "\n"}, {"CR LF", "\r\n"}, {"CR alone", "\r"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& n = c.end;
        // Here the line ends do real work. The backslash joins "5" to the definition of W. The
        // comment that ends in a backslash swallows the next line, so W never becomes 9. If a line
        // end of one kind were missed, the first comment would run on over the lines below it.
        const Dialog dialog = OnlyDialog("// the dialog" + n + "#define W \\" + n + "  5" + n + "// \\" + n +
                                         "#define W 9" + n + "1 DIALOGEX 0,0,W,1" + n +
                                         "CAPTION \"c\"" + n + "BEGIN" + n + "END" + n);
        EXPECT_EQ(dialog.cx, 5);
        EXPECT_EQ(dialog.caption, "c");
        // The bad name stands on the third line at column 7, after "STYLE ". CR LF has to count as
        // one line end, or the line number would come out too high.
        EXPECT_EQ(ErrorOf("// x" + n + "1 DIALOGEX 0,0,9,9" + n + "STYLE WS_BOGUS" + n),
                  "test.rc:3:7: unknown style name 'WS_BOGUS'");
        // A string may not run past its line. The error points at the opening quote, column 9, and
        // not at the place where the text gave out.
        EXPECT_EQ(ErrorOf("1 DIALOGEX 0,0,9,9" + n + "CAPTION \"open" + n + "BEGIN" + n + "END" + n),
                  "test.rc:2:9: unterminated string");
    }
}

TEST(Lexer, KeywordsIgnoreCaseNamesDoNot)
{
    // Statement keywords, BEGIN and END and control keywords are all written in lower case here,
    // while the style name keeps its exact spelling.
    const Dialog dialog = OnlyDialog("1 dialogex 0,0,1,1\nstyle WS_POPUP\nbegin\n  ltext \"a\",1,0,0,1,1\nend\n");
    EXPECT_EQ(dialog.items.size(), 1u);
    // The counterpart: a style name in the wrong case is unknown and is not matched loosely.
    EXPECT_EQ(ErrorOf("1 DIALOGEX 0,0,1,1\nSTYLE ws_popup\nBEGIN\nEND\n"),
              "test.rc:2:7: unknown style name 'ws_popup'");
}

// ---------------------------------------------------------------------------------
// Preprocessor

TEST(Preprocessor, HeaderBoilerplate)
{
    // Each header has to leave X defined with the row's value, which the dialog then shows as its
    // width. In the row on expansion at use, A is defined only after B, and X becomes (2 + 1) * 2
    // = 6; expanding at the #define would find no A. In the row with the continued comment, the
    // second #define belongs to the comment, so X stays 16.
    const struct {
        const char* what;
        const char* header;
        // The branches of a row define X differently, or not at all, so a wrong branch shows as a
        // wrong width or as an undefined name.
        int value;  // of X
    } cases[] = {
        {"include guard", "#ifndef GUARD_H\n#define GUARD_H\n#define X 5\n#endif\n#ifndef GUARD_H\n#error twice\n#endif\n",
         5},
        {"#else of an undefined name", "#ifdef NOT_DEFINED\n#define X 1\n#else\n#define X 2\n#endif\n", 2},
        {"defined() with || and !", "#if defined(A) || !defined(B)\n#define X 3\n#endif\n", 3},
        {"defined without parentheses and #elif",
         "#define A 1\n#if A == 1 && defined A\n#define X 4\n#elif 1\n#define X 5\n#endif\n", 4},
        {"#elif after a false #if", "#if 0\n#define X 1\n#elif 2 > 1\n#define X 9\n#else\n#define X 8\n#endif\n", 9},
        {"a false group is not read as directives",
         "#if 0\n#error not compiled\n#frobnicate\n#include \"missing.h\"\n#endif\n#define X 6\n", 6},
        {"a skipped group may hold any text", "#if 0\nit's a \"note\n12abc $ @\n#else\n#define X 14\n#endif\n",
         14},
        {"#elif after a taken branch is not read", "#if 1\n#define X 15\n#elif 1 @\n#endif\n", 15},
        {"nested groups", "#if 0\n#if 1\n#define X 1\n#endif\n#else\n#if 1\n#define X 7\n#endif\n#endif\n", 7},
        {"macros expand when used", "#define B (A + 1)\n#define A 2\n#define X B * 2\n", 6},
        {"#undef then #define", "#define X 1\n#undef X\n#define X 8\n", 8},
        {"continued line", "#define X (1 + \\\n  2)\n", 3},
        {"comments around values", "/* ids\n   of the dialog */\n#define X 0x10 // sixteen\n", 16},
        {"a // comment goes on after a backslash at its end", "#define X 16 // sixteen \\\n#define X 17\n", 16},
        {"#pragma is ignored", "#pragma once\n#pragma code_page(1252)\n#define X 11\n", 11},
        {"unknown names in #if count as 0", "#if UNKNOWN_NAME\n#define X 1\n#else\n#define X 12\n#endif\n", 12},
        {"block for an editing tool only", "#ifdef EDITOR_INVOKED\n#ifndef EDITOR_READONLY_SYMBOLS\n"
                                           "#define NEXT_RESOURCE_VALUE 129\n#endif\n#endif\n#define X 13\n",
         13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows with a skipped group contain text that would be an error if it were compiled:
        // #error, an unknown directive, a missing include file, a stray apostrophe or a malformed
        // number. They pass only if such a group is searched for nothing but its nested conditions
        // and its end.
        const MemoryFiles files{{"resource.h", c.header}};
        const Dialog dialog = OnlyDialog("#include \"resource.h\"\n1 DIALOGEX 0,0,X,1\nBEGIN\nEND\n", files);
        EXPECT_EQ(dialog.cx, c.value);
    }
}

// Each row holds if the operators bind as in C and fails if two levels trade places
// or a level groups from the right.
TEST(Preprocessor, IfExpressionsBindAsInC)
{
    // The rows are chosen so that the wrong grouping flips the answer. "1 & 2 == 2" is 1 & 1,
    // which holds; grouped the other way it is 0 == 2, which does not. "1 + 1 << 1 != 4" is 4 != 4
    // and fails to hold, where 1 + (1 << 1) would give 3. "10 - 4 - 6" is 0 from the left but 12
    // from the right. "-1 < 0" would be false if the operands were unsigned.
    const struct {
        const char* condition;
        bool holds;
    } cases[] = {
        {"1 || 1 && 0", true},       // && before ||
        {"0 && 0 | 1", false},       // | before &&
        {"1 | 1 ^ 1", true},         // ^ before |
        {"3 ^ 1 & 0", true},         // & before ^
        {"1 & 2 == 2", true},        // == before &
        {"1 < 2 == 1", true},        // < before ==
        {"3 < 1 << 2", true},        // << before <
        {"1 + 1 << 1 != 4", false},  // + before <<
        {"2 + 3 * 4 != 14", false},  // * before +
        {"10 - 4 - 6", false},       // from the left
        {"7 / 2 * 2 != 6", false},   // from the left
        {"-1 < 0", true},            // signed
        {"!0 + 1 == 2", true},       // unary first
        {"(1 || 0) && 0", false},    // parentheses first
        {"010 == 8", true},          // a leading 0 is octal, as in C
        {"0x10 == 16 && 00 == 0 && 0 == 0", true},
        {"N == 8", true},            // octal from a definition, which a statement reads as ten
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        // N is defined in front of each condition although only the last row uses it. The two
        // branches give X different values, so a false condition is told apart from a script that
        // does not compile.
        const Dialog dialog = OnlyDialog(std::string("#define N 010\n#if ") + c.condition +
                                         "\n#define X 1\n#else\n#define X 2\n#endif\n1 DIALOGEX 0,0,X,1\nBEGIN\nEND\n");
        EXPECT_EQ(dialog.cx, c.holds ? 1 : 2);
    }
}

// A header wholly inside #ifndef NAME is not read again while NAME is defined; what
// it says must be the same as if it were.
TEST(Preprocessor, HeaderIncludedAgain)
{
    // The comment before the #ifndef is there on purpose: comments outside the guard do not stop a
    // header from counting as guarded.
    const std::string guarded = "// ids\n#ifndef H\n#define H\n#define W 4\n#endif\n";
    const struct {
        const char* what;
        std::string header;
        // Removes W, or changes it, between the two includes. Without that the second include
        // would leave no visible effect, and a skipped header could not be told from one that was
        // read again.
        std::string between;  // what the script says between the two includes
        std::string expected;
    } cases[] = {
        {"a guarded header adds nothing the second time", guarded, "#undef W\n",
         "test.rc:4:16: undefined identifier 'W'"},
        {"without its guard it is read again", guarded, "#undef W\n#undef H\n", "width 4"},
        {"an #else on the guard makes it no guard", "#ifndef H\n#define H\n#define W 4\n#else\n#define W 5\n#endif\n",
         "#undef W\n", "width 5"},
        {"text after the #endif makes it no guard", "#ifndef H\n#define H\n#endif\n#define W 6\n", "#undef W\n",
         "width 6"},
        {"text before the #ifndef makes it no guard", "#define W 7\n#ifndef H\n#define H\n#endif\n", "#undef W\n",
         "width 7"},
        {"an unguarded header is read each time", "#define W 8\n", "#undef W\n", "width 8"},
        {"an #endif after the guard's own, at the end, makes it no guard",
         "#ifndef H\n#define H\n#endif\n#undef W\n#define W 5\n#if 1\n#endif\n", "#undef W\n#define W 3\n", "width 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = CompileScript("#include \"h.h\"\n" + c.between + "#include \"h.h\"\n1 DIALOGEX 0,0,W,1\nBEGIN\nEND\n",
                                          MemoryFiles{{"h.h", c.header}});
        const auto* output = std::get_if<CompileOutput>(&result);
        // Folds both outcomes into one string, so that a row can expect a width or a diagnostic in
        // the same way.
        EXPECT_EQ(output ? "width " + std::to_string(output->script.dialogs.at(0).cx) : std::get<Diagnostic>(result).ToString(),
                  c.expected);
    }
}

TEST(Preprocessor, IncludeIsFoundBesideTheIncludingFileThenOnTheIncludePath)
{
    // The search starts beside the file that holds the #include, not beside the script: more.h is
    // found in app/sub because ids.h lies there. common.h is not in app, so it is taken from the
    // include directory. The backslash in "sub\ids.h" works as a path separator.
    MemoryFiles files{
        {"app/app.rc", "#include \"sub\\ids.h\"\n#include \"common.h\"\nIDD DIALOGEX 0,0,W,1\nBEGIN\nEND\n"},
        {"app/sub/ids.h", "#include \"more.h\"\n"},
        {"app/sub/more.h", "#define IDD 42\n"},
        {"shared/common.h", "#define W 17\n"},
    };
    const auto result = Compile("app/app.rc", files, {.includeDirs = {"shared"}});
    // The message is streamed only when the assertion fails, so std::get on the Diagnostic is not
    // reached for a successful result.
    ASSERT_TRUE(std::holds_alternative<CompileOutput>(result)) << std::get<Diagnostic>(result).ToString();
    const auto& output = std::get<CompileOutput>(result);
    ASSERT_EQ(output.script.dialogs.size(), 1u);
    EXPECT_EQ(output.script.dialogs[0].id, 42);
    EXPECT_EQ(output.script.dialogs[0].cx, 17);
    // Dependencies stand in the order in which the files were first opened, script first. The
    // place where common.h was looked for in vain is not listed. Paths use forward slashes even
    // where the script wrote a backslash.
    EXPECT_EQ(output.dependencies,
              (std::vector<std::string>{"app/app.rc", "app/sub/ids.h", "app/sub/more.h", "shared/common.h"}));
}

// ---------------------------------------------------------------------------------
// Icons, languages, version record

TEST(Icon, EmbedsTheFileNamedBesideTheScript)
{
    // Two levels of escapes: the C++ literal puts "res\\app.ico" into the script, and the script's
    // own string rules turn that into res\app.ico. The name is looked up beside the script, in
    // app, like an include file.
    MemoryFiles files{{"app/app.rc", "128 ICON DISCARDABLE \"res\\\\app.ico\"\n"}, {"app/res/app.ico", TinyIcon()}};
    const auto result = Compile("app/app.rc", files);
    ASSERT_TRUE(std::holds_alternative<CompileOutput>(result)) << std::get<Diagnostic>(result).ToString();
    const auto& output = std::get<CompileOutput>(result);
    ASSERT_EQ(output.script.icons.size(), 1u);
    EXPECT_EQ(output.script.icons[0].id, 128);
    const std::string ico = TinyIcon();
    // The icon is embedded unchanged. The expected vector is built from the string's characters,
    // because the bytes are held as std::uint8_t.
    EXPECT_EQ(output.script.icons[0].icoFile, std::vector<std::uint8_t>(ico.begin(), ico.end()));
    // An icon counts as a dependency like a header, so that a build can run again when only the
    // picture changes.
    EXPECT_EQ(output.dependencies, (std::vector<std::string>{"app/app.rc", "app/res/app.ico"}));
}

TEST(Language, StatementAppliesToTheResourcesAfterIt)
{
    MemoryFiles files{{"i.ico", TinyIcon()}};
    // The language in force applies to whatever follows until the next LANGUAGE statement. Dialog
    // 1 comes before the first one and gets 0. Dialog 2 gets German, 1 * 0x400 + 7 = 0x0407.
    // Dialog 3 names its own language among its options, which wins over the German in force:
    // French, 0x0C, with sublanguage 0. Both the icon and the version record take the English that
    // was set last.
    const Script script = MustCompile("1 DIALOGEX 0,0,1,1\nBEGIN\nEND\n"
                                      "LANGUAGE LANG_GERMAN, SUBLANG_DEFAULT\n"
                                      "2 DIALOGEX 0,0,1,1\nBEGIN\nEND\n"
                                      "3 DIALOGEX 0,0,1,1\nLANGUAGE LANG_FRENCH, SUBLANG_NEUTRAL\nBEGIN\nEND\n"
                                      "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n"
                                      "4 ICON \"i.ico\"\n1 VERSIONINFO\nBEGIN\nEND\n",
                                      files);
    ASSERT_EQ(script.dialogs.size(), 3u);
    EXPECT_EQ(script.dialogs[0].language, 0x0000);
    EXPECT_EQ(script.dialogs[1].language, 0x0407);
    EXPECT_EQ(script.dialogs[2].language, 0x000C);
    ASSERT_EQ(script.icons.size(), 1u);
    EXPECT_EQ(script.icons[0].language, 0x0409);
    ASSERT_TRUE(script.version);
    EXPECT_EQ(script.version->language, 0x0409);
}

TEST(Language, NamesOfPrimaryAndSubLanguages)
{
    // The sublanguage is multiplied by 0x400 and added to the primary language. SUBLANG_DEFAULT is
    // 1 and SUBLANG_SYS_DEFAULT is 2, which gives 0x0400 and 0x0800 with the neutral language. UK
    // English is 2 * 0x400 + 9 = 0x0809.
    const struct {
        const char* statement;
        std::uint16_t language;
    } cases[] = {
        {"LANGUAGE LANG_NEUTRAL, SUBLANG_NEUTRAL", 0x0000},    {"LANGUAGE LANG_NEUTRAL, SUBLANG_DEFAULT", 0x0400},
        {"LANGUAGE LANG_NEUTRAL, SUBLANG_SYS_DEFAULT", 0x0800}, {"LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_UK", 0x0809},
        {"LANGUAGE LANG_ITALIAN, SUBLANG_DEFAULT", 0x0410},    {"LANGUAGE LANG_JAPANESE, SUBLANG_DEFAULT", 0x0411},
        {"LANGUAGE LANG_SPANISH, SUBLANG_DEFAULT", 0x040A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        const Dialog dialog = OnlyDialog(std::string(c.statement) + "\n1 DIALOGEX 0,0,1,1\nBEGIN\nEND\n");
        EXPECT_EQ(dialog.language, c.language) << std::hex << dialog.language;
    }
}

TEST(Version, FieldsStringsAndTranslation)
{
    // In this raw literal "\0" is a backslash and a zero, which the script's lexer turns into a
    // NUL. VS_VERSION_INFO needs no #define here, unlike other names used as a resource id.
    const Script script = MustCompile(R"(VS_VERSION_INFO VERSIONINFO
 FILEVERSION 2,5
 PRODUCTVERSION 3,4,5,65535
 FILEFLAGSMASK 0x3fL
 FILEFLAGS VS_FF_DEBUG | VS_FF_PRERELEASE
 FILEOS VOS_NT_WINDOWS32
 FILETYPE VFT_DLL
 FILESUBTYPE 0x7
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040704e4"
        BEGIN
            VALUE "CompanyName", "\0"
            VALUE "Comments", "two\0"
            VALUE "Empty", ""
            VALUE "Inner", "a\0b"
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x407, 1252
    END
END
)");
    ASSERT_TRUE(script.version);
    const Version& v = *script.version;
    // FILEVERSION gives two of the four parts, and the missing ones are filled with 0. The arrays
    // are copied into vectors so that they are compared as a whole.
    EXPECT_EQ((std::vector<int>(std::begin(v.fileVersion), std::end(v.fileVersion))), (std::vector<int>{2, 5, 0, 0}));
    EXPECT_EQ((std::vector<int>(std::begin(v.productVersion), std::end(v.productVersion))),
              (std::vector<int>{3, 4, 5, 65535}));
    EXPECT_EQ(v.fileFlagsMask, 0x3Fu);
    // VS_FF_DEBUG is 1 and VS_FF_PRERELEASE is 2, combined to 3.
    EXPECT_EQ(v.fileFlags, 0x3u);
    EXPECT_EQ(v.fileOS, 0x40004u);
    EXPECT_EQ(v.fileType, 2u);
    EXPECT_EQ(v.fileSubtype, 7u);
    // The block name is kept as text, in the case it was written in. Its digits are the language
    // 0x0407 and the code page 0x04E4, which is 1252. The Translation value below says the same in
    // numbers and is stored separately.
    EXPECT_EQ(v.stringBlock, "040704e4");
    ASSERT_EQ(v.strings.size(), 4u);
    // A trailing "\0" is the old way to write the terminator; one inside is kept.
    EXPECT_EQ(v.strings[0].key, "CompanyName");
    // The script's text was a lone NUL. With that terminator dropped it is the same as the value
    // written as "" further down.
    EXPECT_EQ(v.strings[0].value, "");
    EXPECT_EQ(v.strings[1].value, "two");
    EXPECT_EQ(v.strings[2].value, "");
    // Built with its length of 3, because a plain literal would end at the NUL.
    EXPECT_EQ(v.strings[3].value, std::string("a\0b", 3));
    EXPECT_EQ(v.translationLanguage, 0x407);
    EXPECT_EQ(v.translationCodepage, 1252);
}

// ---------------------------------------------------------------------------------
// Errors

struct ErrorCase {
    const char* what;
    // A std::string because one row holds a real NUL byte, which a char pointer would cut short.
    std::string script;
    std::string expected;
    // The default lets a row that needs no header or icon leave this field out.
    MemoryFiles files = {};
};

// Rows about icons use these bytes whole when the error lies elsewhere, or cut short when the icon
// itself has to be broken.
const std::string kIcon = TinyIcon();

// The first error ends the compile, so several scripts simply stop after the faulty line and never
// reach a missing END. Lines and columns count from 1, and the position is that of the token at
// fault: in "STYLE WS_POPUP | WS_BOGUS" the bad name starts at column 18. Text that ends too early
// is reported where it ends, which after a final line end is column 1 of the next line.
TEST(Errors, EachBrokenScriptNamesFileLineColumnAndReason)
{
    const ErrorCase cases[] = {
        {"unknown style name", "1 DIALOGEX 0,0,9,9\nSTYLE WS_POPUP | WS_BOGUS\nBEGIN\nEND\n",
         "test.rc:2:18: unknown style name 'WS_BOGUS'"},
        {"unknown style name in a control", "1 DIALOGEX 0,0,9,9\nBEGIN\n  LTEXT \"a\",1,0,0,1,1,SS_LEFT | SS_LEFTY\nEND\n",
         "test.rc:3:33: unknown style name 'SS_LEFTY'"},
        {"missing END", "1 DIALOGEX 0,0,9,9\nBEGIN\n  LTEXT \"a\",1,0,0,1,1\n",
         "test.rc:4:1: missing END of dialog begun at line 2"},
        {"missing END of a version block",
         "1 VERSIONINFO\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"040904B0\"\n  BEGIN\n  END\nEND\n",
         "test.rc:9:1: missing END of VERSIONINFO begun at line 2"},
        {"missing BEGIN", "1 DIALOGEX 0,0,9,9\nCAPTION \"x\"\n", "test.rc:3:1: missing BEGIN of the dialog's controls"},
        {"missing BEGIN of the version blocks", "1 VERSIONINFO\n FILEVERSION 1\n",
         "test.rc:3:1: missing BEGIN of the version blocks"},
        {"unterminated string", "1 DIALOGEX 0,0,9,9\nCAPTION \"KL-NOVR16\nBEGIN\nEND\n",
         "test.rc:2:9: unterminated string"},
        {"bad number", "1 DIALOGEX 0,0,12abc,9\nBEGIN\nEND\n", "test.rc:1:16: bad number '12abc'"},
        {"hex prefix without digits", "1 DIALOGEX 0,0,0x,9\nBEGIN\nEND\n", "test.rc:1:16: bad number '0x'"},
        {"number too large", "1 DIALOGEX 0,0,9,9\nSTYLE 0x100000000\nBEGIN\nEND\n",
         "test.rc:2:7: number '0x100000000' does not fit in 32 bits"},
        {"unknown statement", "LANGUAGE 9, 1\nRESOURCES 1, 2\n", "test.rc:2:1: unknown statement 'RESOURCES'"},
        {"unknown control statement", "1 DIALOGEX 0,0,9,9\nBEGIN\n  BUTTON \"a\",1,0,0,1,1\nEND\n",
         "test.rc:3:3: unknown control statement 'BUTTON'"},
        {"unknown dialog statement", "1 DIALOGEX 0,0,9,9\nTITLE \"a\"\nBEGIN\nEND\n",
         "test.rc:2:1: unknown dialog statement 'TITLE'"},
        {"MENU in a dialog", "1 DIALOGEX 0,0,9,9\nMENU 1\nBEGIN\nEND\n", "test.rc:2:1: MENU in a dialog is not supported"},
        {"CLASS in a dialog", "1 DIALOGEX 0,0,9,9\nCLASS \"c\"\nBEGIN\nEND\n",
         "test.rc:2:1: CLASS in a dialog is not supported"},
        {"unknown resource type", "1 DIALOGUE 0,0,9,9\n", "test.rc:1:3: unknown resource type 'DIALOGUE'"},
        {"missing include", "#include \"resource.h\"\n#include \"nothere.h\"\n",
         "test.rc:2:10: cannot open include file 'nothere.h'", MemoryFiles{{"resource.h", "#define A 1\n"}}},
        {"angle-bracket include", "#include <windows.h>\n", "test.rc:1:2: #include needs a file name in double quotes"},
        {"undefined resource id", "IDD_MISSING DIALOGEX 0,0,9,9\nBEGIN\nEND\n",
         "test.rc:1:1: undefined identifier 'IDD_MISSING' (a resource needs a numeric id; #define it in the header)"},
        {"undefined icon id", "IDI_MISSING ICON \"x.ico\"\n",
         "test.rc:1:1: undefined identifier 'IDI_MISSING' (a resource needs a numeric id; #define it in the header)"},
        {"undefined version id", "VS_MISSING VERSIONINFO\nBEGIN\nEND\n",
         "test.rc:1:1: undefined identifier 'VS_MISSING' (a resource needs a numeric id; #define it in the header)"},
        {"undefined control id", "1 DIALOGEX 0,0,9,9\nBEGIN\n  EDITTEXT IDC_MISSING,0,0,1,1\nEND\n",
         "test.rc:3:12: undefined identifier 'IDC_MISSING'"},
        {"self-referring macro stays a name", "#define X X\n1 DIALOGEX 0,0,X,9\nBEGIN\nEND\n",
         "test.rc:2:16: undefined identifier 'X'"},
        {"error inside the header names the header", "#include \"resource.h\"\n",
         "resource.h:2:20: bad number '12abc'", MemoryFiles{{"resource.h", "#define A 1\n#define IDC_BROKEN 12abc\n"}}},
        {"unterminated comment", "1 DIALOGEX 0,0,9,9\n/* no end\nBEGIN\nEND\n", "test.rc:2:1: unterminated comment"},
        {"apostrophe in compiled text", "#if 1\nit's\n#endif\n", "test.rc:2:3: unterminated character constant"},
        {"comment left open in a skipped group", "#if 0\n/* open\n#endif\n", "test.rc:2:1: unterminated comment"},
        {"malformed token in an evaluated #elif", "#if 0\n#elif 1 @\n#endif\n", "test.rc:2:9: unexpected character '@'"},
        {"#if without #endif", "#ifdef X\n1 DIALOGEX 0,0,9,9\nBEGIN\nEND\n", "test.rc:1:1: #if without #endif"},
        {"#if left open in a header", "#include \"h.h\"\n", "h.h:1:1: #if without #endif",
         MemoryFiles{{"h.h", "#if 1\n"}}},
        {"#endif without #if", "#define A\n#endif\n", "test.rc:2:1: #endif without #if"},
        {"#else after #else", "#if 1\n#else\n#else\n#endif\n", "test.rc:3:1: #else after #else"},
        {"bad #if expression", "#if (1 +\n#endif\n", "test.rc:1:2: #if expression ends too early"},
        {"a digit that is not octal in #if", "#if 08\n#endif\n", "test.rc:1:5: bad octal number '08'"},
        {"#if with a number too many", "#if 1 2\n#endif\n",
         "test.rc:1:7: expected an operator or the end of the line in #if expression but found '2'"},
        {"#if operand missing", "#if 1 + *\n#endif\n", "test.rc:1:9: expected a number in #if expression but found '*'"},
        {"#if parenthesis left open", "#if (1\n#endif\n",
         "test.rc:1:2: expected ')' in #if expression but found the end of the line"},
        {"#error", "#if !defined(RC_OK)\n#error configure RC_OK\n#endif\n", "test.rc:2:1: #error configure RC_OK"},
        {"unsupported directive", "#line 10\n", "test.rc:1:2: unsupported directive #line"},
        {"function-like macro", "#define MAKE(x) (x)\n", "test.rc:1:9: function-like macro 'MAKE' is not supported"},
        {"function-like macro across a continued line", "#define MAKE\\\n(x) (x)\n",
         "test.rc:1:9: function-like macro 'MAKE' is not supported"},
        {"STRINGTABLE", "STRINGTABLE\nBEGIN\n  1 \"one\"\nEND\n", "test.rc:1:1: STRINGTABLE is not supported"},
        {"MENU resource", "1 MENU\nBEGIN\nEND\n", "test.rc:1:3: MENU resources are not supported"},
        {"missing comma", "1 DIALOGEX 0,0,9,9\nBEGIN\n  LTEXT \"a\" 1,0,0,1,1\nEND\n",
         "test.rc:3:13: expected ',' but found '1'"},
        {"missing argument", "1 DIALOGEX 0,0,9,9\nBEGIN\n  LTEXT \"a\",1,0,0,1\nEND\n",
         "test.rc:4:1: expected ',' but found 'END'"},
        {"text where a number belongs", "1 DIALOGEX 0,0,9,9\nBEGIN\n  EDITTEXT \"a\",0,0,1,1\nEND\n",
         "test.rc:3:12: expected a number for the control id but found '\"a\"'"},
        {"number where text belongs", "1 DIALOGEX 0,0,9,9\nBEGIN\n  LTEXT 1,0,0,1,1\nEND\n",
         "test.rc:3:9: expected control text in quotes but found '1'"},
        {"NOT outside a style", "1 DIALOGEX 0,0,NOT 9,9\nBEGIN\nEND\n",
         "test.rc:1:16: NOT may only start a term of a style"},
        {"coordinate out of range", "1 DIALOGEX 0,0,40000,9\nBEGIN\nEND\n",
         "test.rc:1:16: dialog width 40000 out of range -32768..32767"},
        {"resource id 0", "0 DIALOGEX 0,0,9,9\nBEGIN\nEND\n", "test.rc:1:1: resource id 0 out of range 1..65535"},
        {"division by zero", "1 DIALOGEX 0,0,9/0,9\nBEGIN\nEND\n", "test.rc:1:17: division by zero"},
        {"unclosed parenthesis", "1 DIALOGEX 0,0,(9,9\nBEGIN\nEND\n", "test.rc:1:18: expected ')' but found ','"},
        {"unexpected character", "1 DIALOGEX 0,0,9,9;\nBEGIN\nEND\n", "test.rc:1:19: unexpected character ';'"},
        {"duplicate dialog", "1 DIALOGEX 0,0,9,9\nBEGIN\nEND\n1 DIALOG 0,0,9,9\nBEGIN\nEND\n",
         "test.rc:4:1: duplicate dialog resource 1"},
        {"FONT weight in a DIALOG", "1 DIALOG 0,0,9,9\nFONT 8, \"MS Sans Serif\", 700\nBEGIN\nEND\n",
         "test.rc:2:24: FONT of a DIALOG takes a size and a face only; weight, italic and character set need DIALOGEX"},
        {"italic flag not 0 or 1", "1 DIALOGEX 0,0,9,9\nFONT 8, \"f\", 400, 2\nBEGIN\nEND\n",
         "test.rc:2:19: font italic flag must be 0 or 1"},
        {"help id in a DIALOG control", "1 DIALOG 0,0,9,9\nBEGIN\n  LTEXT \"a\",1,0,0,1,1,0,0,5\nEND\n",
         "test.rc:3:27: a control's help id needs DIALOGEX"},
        {"missing icon file", "1 ICON \"res\\\\none.ico\"\n", "test.rc:1:8: cannot open file 'res\\none.ico'"},
        {"NUL in an icon file name", "1 ICON \"i.ico\\0garbage\"\n", "test.rc:1:8: a file name may not contain a NUL byte",
         MemoryFiles{{"i.ico", kIcon}}},
        {"NUL in an include file name", std::string("#include \"h.h\0garbage\"\n", 23),
         "test.rc:1:10: a file name may not contain a NUL byte", MemoryFiles{{"h.h", ""}}},
        {"icon file that is no icon", "1 ICON \"i.ico\"\n", "test.rc:1:8: 'i.ico': not an icon file (bad header)",
         MemoryFiles{{"i.ico", "GIF89a and more"}}},
        {"icon directory past the end", "1 ICON \"i.ico\"\n", "test.rc:1:8: 'i.ico': icon image 1 lies outside the file",
         MemoryFiles{{"i.ico", kIcon.substr(0, 24)}}},
        {"duplicate icon", "1 ICON \"i.ico\"\n1 ICON \"i.ico\"\n", "test.rc:2:1: duplicate icon resource 1",
         MemoryFiles{{"i.ico", kIcon}}},
        {"version part too large", "1 VERSIONINFO\n FILEVERSION 1,70000\nBEGIN\nEND\n",
         "test.rc:2:16: version part 70000 out of range 0..65535"},
        {"STYLE twice", "1 DIALOGEX 0,0,9,9\nSTYLE WS_POPUP\nSTYLE WS_CHILD\nBEGIN\nEND\n",
         "test.rc:3:1: STYLE given twice"},
        {"FILEFLAGS twice", "1 VERSIONINFO\n FILEFLAGS 0\n FILEFLAGS 1\nBEGIN\nEND\n",
         "test.rc:3:2: FILEFLAGS given twice"},
        {"VERSIONINFO field without its value", "1 VERSIONINFO\n FILEFLAGSMASK\n FILEFLAGS 0\nBEGIN\nEND\n",
         "test.rc:3:2: expected a number for FILEFLAGSMASK but found 'FILEFLAGS'"},
        {"FILEVERSION without its parts", "1 VERSIONINFO\n FILEVERSION\n PRODUCTVERSION 1\nBEGIN\nEND\n",
         "test.rc:3:2: expected a number for the version part but found 'PRODUCTVERSION'"},
        {"STYLE without its style", "1 DIALOGEX 0,0,9,9\nSTYLE\nCHARACTERISTICS 1\nBEGIN\nEND\n",
         "test.rc:3:1: expected a style but found 'CHARACTERISTICS'"},
        {"VERSION without its number", "1 DIALOGEX 0,0,9,9\nVERSION\nMENU 1\nBEGIN\nEND\n",
         "test.rc:3:1: expected a number for VERSION but found 'MENU'"},
        {"unknown VERSIONINFO statement", "1 VERSIONINFO\n FILEDATE 0\nBEGIN\nEND\n",
         "test.rc:2:2: unknown VERSIONINFO statement 'FILEDATE'"},
        {"string block name", "1 VERSIONINFO\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"0409\"\n",
         "test.rc:5:9: string block name must be 8 hexadecimal digits (language and code page)"},
        {"second string block",
         "1 VERSIONINFO\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"040904B0\"\n  BEGIN\n  END\n"
         "  BLOCK \"040704B0\"\n",
         "test.rc:8:3: only one string block is supported"},
        {"duplicate VALUE",
         "1 VERSIONINFO\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"040904B0\"\n  BEGIN\n"
         "   VALUE \"A\", \"1\"\n   VALUE \"A\", \"2\"\n",
         "test.rc:8:10: VALUE \"A\" given twice"},
        {"VALUE of a number", "1 VERSIONINFO\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"040904B0\"\n  BEGIN\n"
                              "   VALUE \"A\", 1\n",
         "test.rc:7:15: expected VALUE text in quotes but found '1'"},
        {"two translations", "1 VERSIONINFO\nBEGIN\n BLOCK \"VarFileInfo\"\n BEGIN\n"
                             "  VALUE \"Translation\", 0x409, 1200, 0x407, 1252\n",
         "test.rc:5:35: only one translation is supported"},
        {"unknown version block", "1 VERSIONINFO\nBEGIN\n BLOCK \"FileInfo\"\n",
         "test.rc:3:8: unknown version block \"FileInfo\""},
        {"second VERSIONINFO", "1 VERSIONINFO\nBEGIN\nEND\n2 VERSIONINFO\nBEGIN\nEND\n",
         "test.rc:4:1: only one VERSIONINFO resource is supported"},
        {"language out of range", "LANGUAGE 0x400, 1\n", "test.rc:1:10: primary language id 1024 out of range 0..0x3FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole text is compared, so a change to the wording of a message needs the same
        // change in its row here.
        EXPECT_EQ(ErrorOf(c.script, c.files), c.expected);
    }
}

TEST(Errors, ScriptThatCannotBeOpened)
{
    // Calls Compile directly, because ErrorOf would add a script to the files. The message has a
    // file name but no line or column, since no statement in a script asked for this file.
    const MemoryFiles none;
    const auto result = Compile("absent.rc", none);
    ASSERT_TRUE(std::holds_alternative<Diagnostic>(result));
    EXPECT_EQ(std::get<Diagnostic>(result).ToString(), "absent.rc: cannot open file");
}

}  // namespace
}  // namespace rc::compiler
