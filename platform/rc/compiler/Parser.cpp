#include "Parser.h"

#include "Expression.h"
#include "HexDigits.h"
#include "IconFile.h"
#include "Names.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>

namespace rc::compiler {

namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Statements that a dialog body may hold besides CONTROL: what they are, which class
// they create and the style bits they set before the script's own style applies.
struct ControlKind {
    std::string_view keyword;
    bool hasText;
    std::string_view className;
    std::uint32_t defaultStyle;
};

constexpr ControlKind kControlKinds[] = {
    {"DEFPUSHBUTTON", true, "button", BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"PUSHBUTTON", true, "button", BS_PUSHBUTTON | WS_TABSTOP},
    {"CHECKBOX", true, "button", BS_CHECKBOX | WS_TABSTOP},
    {"AUTOCHECKBOX", true, "button", BS_AUTOCHECKBOX | WS_TABSTOP},
    {"GROUPBOX", true, "button", BS_GROUPBOX},
    {"LTEXT", true, "static", SS_LEFT | WS_GROUP},
    {"CTEXT", true, "static", SS_CENTER | WS_GROUP},
    {"RTEXT", true, "static", SS_RIGHT | WS_GROUP},
    {"EDITTEXT", false, "edit", ES_LEFT | WS_BORDER | WS_TABSTOP},
};

// Every control is a visible child unless its style says NOT WS_VISIBLE.
constexpr std::uint32_t kControlBase = WS_CHILD | WS_VISIBLE;

// Control classes a CONTROL statement may name without quotes, and the numbers that
// stand for them in a compiled template.
constexpr std::string_view kPredefinedClasses[] = {"button", "edit", "static", "listbox", "scrollbar", "combobox"};

// Resource types this compiler knows but does not build, so the message can say so.
constexpr std::string_view kUnsupportedTypes[] = {
    "ACCELERATORS", "BITMAP", "CURSOR", "DLGINIT", "FONT", "HTML", "MENU", "MENUEX",
    "MESSAGETABLE", "RCDATA", "TEXTINCLUDE", "TOOLBAR", "DLGINCLUDE",
};

constexpr std::string_view kMemoryOptions[] = {
    "PRELOAD", "LOADONCALL", "FIXED", "MOVEABLE", "DISCARDABLE", "PURE", "IMPURE", "SHARED", "NONSHARED",
};

// Words of the language that are never names; meeting one where a number belongs
// means something is missing rather than misspelt.
// (Besides these, the resource types and memory options above.)
constexpr std::string_view kReservedWords[] = {
    "BEGIN", "END", "CONTROL", "DEFPUSHBUTTON", "PUSHBUTTON", "CHECKBOX", "AUTOCHECKBOX", "GROUPBOX",
    "LTEXT", "CTEXT", "RTEXT", "EDITTEXT", "STYLE", "EXSTYLE", "CAPTION", "FONT", "LANGUAGE", "VALUE", "BLOCK",
    "CHARACTERISTICS", "VERSION", "CLASS", "DIALOG", "DIALOGEX", "ICON", "VERSIONINFO", "STRINGTABLE",
    "FILEVERSION", "PRODUCTVERSION", "FILEFLAGSMASK", "FILEFLAGS", "FILEOS", "FILETYPE", "FILESUBTYPE",
};

template <std::size_t N>
bool IsOneOf(std::string_view word, const std::string_view (&list)[N])
{
    return std::any_of(std::begin(list), std::end(list), [&](std::string_view w) { return EqualsIgnoreCase(w, word); });
}

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kUint32Max = std::numeric_limits<std::uint32_t>::max();

// A resource is known by its id (1..65535) and its language together.
std::uint32_t ResourceKey(std::int32_t id, std::uint16_t language)
{
    return (static_cast<std::uint32_t>(id) << 16) | language;
}

}  // namespace

Parser::Parser(Preprocessor& preprocessor)
    : m_preprocessor(preprocessor)
{
    Advance();
}

void Parser::Advance()
{
    m_token = m_preprocessor.Next();
}

bool Parser::AtKeyword(std::string_view keyword) const
{
    return m_token.kind == Token::Kind::Identifier && EqualsIgnoreCase(m_token.text, keyword);
}

bool Parser::AcceptKeyword(std::string_view keyword)
{
    if (!AtKeyword(keyword))
        return false;
    Advance();
    return true;
}

bool Parser::AcceptPunct(std::string_view punct)
{
    if (!m_token.IsPunct(punct))
        return false;
    Advance();
    return true;
}

void Parser::ExpectComma()
{
    if (!AcceptPunct(","))
        Fail(m_token, "expected ',' but found " + Describe(m_token));
}

void Parser::Fail(const Token& at, std::string message) const
{
    throw CompileError{Preprocessor::Where(at), std::move(message)};
}

// block := ('BEGIN' | '{') ... ('END' | '}')
Token Parser::BeginBlock(std::string_view what)
{
    Token begin = m_token;
    if (!AcceptKeyword("BEGIN") && !AcceptPunct("{"))
        Fail(m_token, "expected BEGIN of " + std::string(what) + " but found " + Describe(m_token));
    return begin;
}

bool Parser::AtBlockEnd() const
{
    return AtKeyword("END") || m_token.IsPunct("}");
}

void Parser::CheckNotEnd(const Token& begin, std::string_view what) const
{
    if (m_token.kind == Token::Kind::End)
        Fail(m_token, "missing END of " + std::string(what) + " begun at line " + std::to_string(begin.line));
}

// entry := keyword ...    (of a block whose every entry starts with the keyword)
// The keyword's token, or nothing at the block's END.
std::optional<Token> Parser::NextEntry(const Token& begin, std::string_view block, std::string_view keyword)
{
    if (AtBlockEnd())
        return std::nullopt;
    CheckNotEnd(begin, block);
    const Token at = m_token;
    if (!AcceptKeyword(keyword))
        Fail(m_token, "expected " + std::string(keyword) + " or END but found " + Describe(m_token));
    return at;
}

// script := { statement } END-OF-FILE
Script Parser::ParseScript()
{
    Script script;
    while (m_token.kind != Token::Kind::End)
        Statement(script);
    return script;
}

// statement := 'LANGUAGE' language
//            | resourceId ('DIALOGEX' | 'DIALOG') dialog
//            | resourceId 'ICON' icon
//            | resourceId 'VERSIONINFO' versionInfo
void Parser::Statement(Script& script)
{
    if (AcceptKeyword("LANGUAGE")) {
        m_language = Language();
        return;
    }
    if (AtKeyword("STRINGTABLE"))
        Fail(m_token, "STRINGTABLE is not supported");
    if (m_token.kind == Token::Kind::Identifier && !LookUpName(m_token.text)) {
        // Only the message depends on the token after: the statement fails either way.
        const Token next = m_preprocessor.Next();
        const bool namesType = next.kind == Token::Kind::Identifier &&
                               (EqualsIgnoreCase(next.text, "DIALOGEX") || EqualsIgnoreCase(next.text, "DIALOG") ||
                                EqualsIgnoreCase(next.text, "ICON") || EqualsIgnoreCase(next.text, "VERSIONINFO") ||
                                IsOneOf(next.text, kUnsupportedTypes));
        if (namesType)
            Fail(m_token, "undefined identifier '" + Excerpt(m_token.text) +
                              "' (a resource needs a numeric id; #define it in the header)");
        Fail(m_token, "unknown statement " + Describe(m_token));
    }
    if (m_token.kind != Token::Kind::Number && m_token.kind != Token::Kind::Identifier && !m_token.IsPunct("("))
        Fail(m_token, "expected a resource statement but found " + Describe(m_token));

    const Token at = m_token;
    const std::int32_t id = ResourceId();
    const Token type = m_token;
    if (AcceptKeyword("DIALOGEX"))
        DialogResource(script, id, true, at);
    else if (AcceptKeyword("DIALOG"))
        DialogResource(script, id, false, at);
    else if (AcceptKeyword("ICON"))
        IconResource(script, id, at);
    else if (AcceptKeyword("VERSIONINFO"))
        VersionResource(script, at);
    else if (type.kind == Token::Kind::Identifier && IsOneOf(type.text, kUnsupportedTypes))
        Fail(type, Excerpt(type.text) + " resources are not supported");
    else if (type.kind == Token::Kind::Identifier)
        Fail(type, "unknown resource type " + Describe(type));
    else
        Fail(type, "expected a resource type after the resource id but found " + Describe(type));
}

// language := expr ',' expr          (primary language, sublanguage)
std::uint16_t Parser::Language()
{
    const Token primaryAt = m_token;
    const std::int64_t primary = Expression(Names::Value);
    ExpectComma();
    const Token subAt = m_token;
    const std::int64_t sub = Expression(Names::Value);
    if (primary < 0 || primary > 0x3FF)
        Fail(primaryAt, "primary language id " + std::to_string(primary) + " out of range 0..0x3FF");
    if (sub < 0 || sub > 0x3F)
        Fail(subAt, "sublanguage id " + std::to_string(sub) + " out of range 0..0x3F");
    return static_cast<std::uint16_t>((sub << 10) | primary);
}

// resourceId := expr                 (1..65535)
std::int32_t Parser::ResourceId()
{
    const Token at = m_token;
    const std::int64_t id = Expression(Names::Value);
    if (id < 1 || id > 0xFFFF)
        Fail(at, "resource id " + std::to_string(id) + " out of range 1..65535");
    return static_cast<std::int32_t>(id);
}

// memoryOptions := { 'PRELOAD' | 'LOADONCALL' | 'FIXED' | 'MOVEABLE' | 'DISCARDABLE' | 'PURE' | ... }
// They steered 16-bit memory management and mean nothing now.
void Parser::MemoryOptions()
{
    while (m_token.kind == Token::Kind::Identifier && IsOneOf(m_token.text, kMemoryOptions))
        Advance();
}

// dialog := [memoryOptions] expr ',' expr ',' expr ',' expr [',' helpId]   (help id: DIALOGEX only)
//           { dialogOption } block({ control })
void Parser::DialogResource(Script& script, std::int32_t id, bool extended, const Token& at)
{
    Dialog dialog;
    dialog.id = id;
    dialog.extended = extended;
    dialog.language = m_language;
    MemoryOptions();
    Rectangle("dialog", dialog.x, dialog.y, dialog.cx, dialog.cy);
    if (m_token.IsPunct(",")) {
        if (!extended)
            Fail(m_token, "a help id after the rectangle needs DIALOGEX");
        Advance();
        Word("dialog help id");  // the template has no place for the dialog's help id
    }

    // A STYLE statement replaces the default; CAPTION and FONT add the bits that make
    // them take effect, wherever they stand.
    dialog.style = WS_POPUP | WS_BORDER | WS_SYSMENU;
    bool hasStyle = false, hasCaption = false, hasFont = false;
    while (!AtKeyword("BEGIN") && !m_token.IsPunct("{")) {
        if (m_token.kind == Token::Kind::End)
            Fail(m_token, "missing BEGIN of the dialog's controls");
        DialogOption(dialog, extended, hasStyle, hasCaption, hasFont);
    }
    if (hasCaption)
        dialog.style |= WS_CAPTION;
    if (hasFont)
        dialog.style |= DS_SETFONT;

    const Token begin = BeginBlock("the dialog's controls");
    while (!AtBlockEnd()) {
        CheckNotEnd(begin, "dialog");
        dialog.items.push_back(ControlStatement(extended));
    }
    Advance();

    if (!m_dialogKeys.insert(ResourceKey(dialog.id, dialog.language)).second)
        Fail(at, "duplicate dialog resource " + std::to_string(dialog.id));
    script.dialogs.push_back(std::move(dialog));
}

// dialogOption := 'STYLE' styleExpr | 'EXSTYLE' styleExpr | 'CAPTION' STRING
//               | 'FONT' expr ',' STRING [',' expr [',' expr [',' expr]]]   (weight, italic, charset: DIALOGEX only)
//               | 'LANGUAGE' language | 'CHARACTERISTICS' expr | 'VERSION' expr
void Parser::DialogOption(Dialog& dialog, bool extended, bool& hasStyle, bool& hasCaption, bool& hasFont)
{
    const Token option = m_token;
    if (AcceptKeyword("STYLE")) {
        if (hasStyle)
            Fail(option, "STYLE given twice");
        hasStyle = true;
        dialog.style = StyleExpression("style", 0);
    } else if (AcceptKeyword("EXSTYLE")) {
        dialog.exStyle = StyleExpression("extended style", 0);
    } else if (AcceptKeyword("CAPTION")) {
        hasCaption = true;
        dialog.caption = String("caption");
    } else if (AcceptKeyword("FONT")) {
        hasFont = true;
        dialog.fontPointSize = Unsigned16("font point size");
        ExpectComma();
        dialog.fontFace = String("font face");
        if (m_token.IsPunct(",") && !extended)
            Fail(m_token, "FONT of a DIALOG takes a size and a face only; weight, italic and character set need DIALOGEX");
        if (AcceptPunct(",")) {
            dialog.fontWeight = Unsigned16("font weight");
            if (AcceptPunct(",")) {
                const Token italicAt = m_token;
                const std::int64_t italic = Expression(Names::Value);
                if (italic != 0 && italic != 1)
                    Fail(italicAt, "font italic flag must be 0 or 1");
                dialog.fontItalic = italic == 1;
                if (AcceptPunct(","))
                    dialog.fontCharset = static_cast<std::uint8_t>(Field("font character set", 0, 0xFF));
            }
        }
    } else if (AcceptKeyword("LANGUAGE")) {
        dialog.language = Language();
    } else if (AcceptKeyword("CHARACTERISTICS") || AcceptKeyword("VERSION")) {
        // Tool data with no effect on the template, a 32-bit word all the same.
        Word(option.text, "a number for " + std::string(option.text));
    } else if (AtKeyword("MENU") || AtKeyword("CLASS")) {
        Fail(option, Excerpt(option.text) + " in a dialog is not supported");
    } else {
        Fail(option, "unknown dialog statement " + Describe(option));
    }
}

// control := 'CONTROL' STRING ',' expr ',' class ',' styleExpr ',' rect [',' styleExpr [',' helpId]]
//          | textControl STRING ',' expr ',' rect [',' styleExpr [',' styleExpr [',' helpId]]]
//          | 'EDITTEXT' expr ',' rect [',' styleExpr [',' styleExpr [',' helpId]]]
// rect := expr ',' expr ',' expr ',' expr
// textControl := 'DEFPUSHBUTTON' | 'PUSHBUTTON' | 'CHECKBOX' | 'AUTOCHECKBOX' | 'GROUPBOX'
//              | 'LTEXT' | 'CTEXT' | 'RTEXT'
// (help ids: DIALOGEX only)
Control Parser::ControlStatement(bool extended)
{
    Control control;
    const Token statement = m_token;
    const bool isGeneric = AcceptKeyword("CONTROL");
    const ControlKind* kind = nullptr;
    if (!isGeneric) {
        for (const ControlKind& k : kControlKinds)
            if (AtKeyword(k.keyword))
                kind = &k;
        if (!kind)
            Fail(statement, "unknown control statement " + Describe(statement));
        Advance();
    }

    if (isGeneric || kind->hasText) {
        control.text = String("control text");
        ExpectComma();
    }
    // A DIALOG's template holds a control id in 16 bits, either way signed; a
    // DIALOGEX's in 32, as the signed id of the data it becomes.
    control.id = static_cast<std::int32_t>(extended ? Field("control id", kInt32Min, kInt32Max)
                                                    : Field("control id", -0x8000, 0xFFFF));
    ExpectComma();
    if (isGeneric) {
        control.className = ControlClass();
        ExpectComma();
        control.style = StyleExpression("style", kControlBase);
        ExpectComma();
    } else {
        control.className = kind->className;
        control.style = kControlBase | kind->defaultStyle;
    }
    Rectangle("control", control.x, control.y, control.cx, control.cy);

    int optional = 0;
    while (AcceptPunct(",")) {
        ++optional;
        const int field = isGeneric ? optional + 1 : optional;  // CONTROL had its style already
        if (field == 1) {
            control.style = StyleExpression("style", control.style);
        } else if (field == 2) {
            control.exStyle = StyleExpression("extended style", 0);
        } else if (field == 3) {
            if (!extended)
                Fail(m_token, "a control's help id needs DIALOGEX");
            control.helpId = Word("help id");
        } else {
            Fail(m_token, "too many arguments to " + Excerpt(statement.text));
        }
    }
    return control;
}

// class := STRING | 'BUTTON' | 'EDIT' | 'STATIC' | 'LISTBOX' | 'SCROLLBAR' | 'COMBOBOX' | expr (0x80..0x85)
std::string Parser::ControlClass()
{
    const Token at = m_token;
    if (m_token.kind == Token::Kind::String) {
        std::string name = Lower(m_token.value);
        Advance();
        if (name.empty())
            Fail(at, "empty control class");
        return name;
    }
    if (m_token.kind == Token::Kind::Identifier && IsOneOf(m_token.text, kPredefinedClasses)) {
        std::string name = Lower(m_token.text);
        Advance();
        return name;
    }
    if (m_token.kind == Token::Kind::Identifier && !LookUpName(m_token.text))
        Fail(at, "unknown control class " + Describe(at));
    const std::int64_t atom = Expression(Names::Value);
    if (atom < 0x80 || atom > 0x85)
        Fail(at, "unknown control class number " + std::to_string(atom) + " (0x80..0x85)");
    return std::string(kPredefinedClasses[atom - 0x80]);
}

// icon := [memoryOptions] STRING     (the .ico file, beside the script)
void Parser::IconResource(Script& script, std::int32_t id, const Token& at)
{
    MemoryOptions();
    const Token nameAt = m_token;
    const std::string name = String("icon file name");
    const std::string& contents = m_preprocessor.ReadResourceFile(name, nameAt);
    Icon icon;
    icon.id = id;
    icon.language = m_language;
    icon.icoFile.assign(contents.begin(), contents.end());
    if (auto problem = CheckIconFile(icon.icoFile))
        Fail(nameAt, "'" + Excerpt(name) + "': " + *problem);
    if (!m_iconKeys.insert(ResourceKey(icon.id, icon.language)).second)
        Fail(at, "duplicate icon resource " + std::to_string(icon.id));
    script.icons.push_back(std::move(icon));
}

// versionInfo := { fixedField } block({ 'BLOCK' STRING block(...) })
// fixedField := ('FILEVERSION' | 'PRODUCTVERSION') versionNumber
//             | ('FILEFLAGSMASK' | 'FILEFLAGS' | 'FILEOS' | 'FILETYPE' | 'FILESUBTYPE') expr
void Parser::VersionResource(Script& script, const Token& at)
{
    if (script.version)
        Fail(at, "only one VERSIONINFO resource is supported");
    Version version;
    version.language = m_language;

    struct Field {
        std::string_view keyword;
        std::uint32_t* value;
        bool seen = false;
    };
    Field fields[] = {
        {"FILEFLAGSMASK", &version.fileFlagsMask}, {"FILEFLAGS", &version.fileFlags},
        {"FILEOS", &version.fileOS},               {"FILETYPE", &version.fileType},
        {"FILESUBTYPE", &version.fileSubtype},
    };
    bool seenFileVersion = false, seenProductVersion = false;
    while (!AtKeyword("BEGIN") && !m_token.IsPunct("{")) {
        const Token statement = m_token;
        if (m_token.kind == Token::Kind::End)
            Fail(m_token, "missing BEGIN of the version blocks");
        if (AcceptKeyword("FILEVERSION") || AcceptKeyword("PRODUCTVERSION")) {
            const bool isFile = EqualsIgnoreCase(statement.text, "FILEVERSION");
            bool& seen = isFile ? seenFileVersion : seenProductVersion;
            if (seen)
                Fail(statement, std::string(statement.text) + " given twice");
            seen = true;
            VersionNumber(isFile ? version.fileVersion : version.productVersion);
            continue;
        }
        Field* field = nullptr;
        for (Field& f : fields)
            if (AtKeyword(f.keyword))
                field = &f;
        if (!field)
            Fail(statement, "unknown VERSIONINFO statement " + Describe(statement));
        if (field->seen)
            Fail(statement, std::string(statement.text) + " given twice");
        field->seen = true;
        Advance();
        *field->value = Word(field->keyword, "a number for " + std::string(field->keyword));
    }

    const Token begin = BeginBlock("VERSIONINFO");
    bool seenStrings = false, seenVar = false;
    while (const std::optional<Token> blockAt = NextEntry(begin, "VERSIONINFO", "BLOCK")) {
        const Token nameAt = m_token;
        const std::string name = String("block name");
        if (name == "StringFileInfo") {
            if (seenStrings)
                Fail(*blockAt, "StringFileInfo given twice");
            seenStrings = true;
            StringFileInfo(version);
        } else if (name == "VarFileInfo") {
            if (seenVar)
                Fail(*blockAt, "VarFileInfo given twice");
            seenVar = true;
            VarFileInfo(version);
        } else {
            Fail(nameAt, "unknown version block \"" + Excerpt(name) + "\"");
        }
    }
    Advance();
    script.version = std::move(version);
}

// versionNumber := expr [',' expr [',' expr [',' expr]]]    (each 0..65535; missing parts are 0)
void Parser::VersionNumber(std::uint16_t (&parts)[4])
{
    parts[0] = Unsigned16("version part");
    for (int i = 1; i < 4 && AcceptPunct(","); ++i)
        parts[i] = Unsigned16("version part");
}

// stringFileInfo := block({ 'BLOCK' STRING block({ 'VALUE' STRING ',' STRING }) })
//   with exactly one inner block, named by 8 hex digits: language and code page.
void Parser::StringFileInfo(Version& version)
{
    const Token outer = BeginBlock("StringFileInfo");
    bool seenTable = false;
    std::set<std::string, std::less<>> keys;  // ordered: a script chooses them
    while (const std::optional<Token> blockAt = NextEntry(outer, "StringFileInfo", "BLOCK")) {
        if (seenTable)
            Fail(*blockAt, "only one string block is supported");
        seenTable = true;
        const Token nameAt = m_token;
        version.stringBlock = String("string block name");
        const bool hex8 = version.stringBlock.size() == 8 &&
                          std::all_of(version.stringBlock.begin(), version.stringBlock.end(),
                                      hex::IsDigit);
        if (!hex8)
            Fail(nameAt, "string block name must be 8 hexadecimal digits (language and code page)");

        const Token inner = BeginBlock("the string block");
        while (NextEntry(inner, "string block", "VALUE")) {
            const Token keyAt = m_token;
            VersionString entry;
            entry.key = String("VALUE name");
            if (entry.key.empty())
                Fail(keyAt, "empty VALUE name");
            if (!keys.insert(entry.key).second)
                Fail(keyAt, "VALUE \"" + Excerpt(entry.key) + "\" given twice");
            ExpectComma();
            entry.value = String("VALUE text");
            // Older scripts end each text with an explicit "\0"; the record stores
            // texts terminated anyway, so the extra terminator is not part of the text.
            while (!entry.value.empty() && entry.value.back() == '\0')
                entry.value.pop_back();
            version.strings.push_back(std::move(entry));
        }
        Advance();
    }
    Advance();
}

// varFileInfo := block({ 'VALUE' '"Translation"' ',' expr ',' expr })    (one pair)
void Parser::VarFileInfo(Version& version)
{
    const Token begin = BeginBlock("VarFileInfo");
    bool seen = false;
    while (const std::optional<Token> valueAt = NextEntry(begin, "VarFileInfo", "VALUE")) {
        const Token keyAt = m_token;
        const std::string key = String("VALUE name");
        if (key != "Translation")
            Fail(keyAt, "unknown VarFileInfo value \"" + Excerpt(key) + "\"");
        if (seen)
            Fail(*valueAt, "Translation given twice");
        seen = true;
        ExpectComma();
        version.translationLanguage = Unsigned16("translation language");
        ExpectComma();
        version.translationCodepage = Unsigned16("translation code page");
        if (m_token.IsPunct(","))
            Fail(m_token, "only one translation is supported");
    }
    Advance();
}

std::string Parser::String(std::string_view what)
{
    if (m_token.kind != Token::Kind::String)
        Fail(m_token, "expected " + std::string(what) + " in quotes but found " + Describe(m_token));
    std::string value = std::move(m_token.value);
    Advance();
    return value;
}

std::int64_t Parser::Field(std::string_view what, std::int64_t lo, std::int64_t hi, std::string expected)
{
    const Token at = m_token;
    const std::int64_t value = Expression(Names::Value, expected.empty() ? "a number for the " + std::string(what) : expected);
    CheckRange(at, what, value, lo, hi);
    return value;
}

void Parser::CheckRange(const Token& at, std::string_view what, std::int64_t value, std::int64_t lo,
                        std::int64_t hi) const
{
    if (value < lo || value > hi)
        Fail(at, std::string(what) + " " + std::to_string(value) + " out of range " + std::to_string(lo) + ".." +
                     std::to_string(hi));
}

std::int16_t Parser::Coordinate(std::string_view what)
{
    return static_cast<std::int16_t>(Field(what, -0x8000, 0x7FFF));
}

// rect := expr ',' expr ',' expr ',' expr
void Parser::Rectangle(std::string_view owner, std::int16_t& x, std::int16_t& y, std::int16_t& cx, std::int16_t& cy)
{
    const std::string of(owner);
    x = Coordinate(of + " x");
    ExpectComma();
    y = Coordinate(of + " y");
    ExpectComma();
    cx = Coordinate(of + " width");
    ExpectComma();
    cy = Coordinate(of + " height");
}

std::uint16_t Parser::Unsigned16(std::string_view what)
{
    return static_cast<std::uint16_t>(Field(what, 0, 0xFFFF));
}

std::uint32_t Parser::Word(std::string_view what, std::string expected)
{
    return static_cast<std::uint32_t>(Field(what, kInt32Min, kUint32Max, std::move(expected)));
}

// styleExpr := styleTerm { '|' styleTerm }
// styleTerm := 'NOT' bitAnd | bitAnd
// Terms apply left to right to `value`, the bits the statement starts from: a plain
// term sets its bits, a NOT term clears them.
// Each term is a 32-bit word, signed or not.
std::uint32_t Parser::StyleExpression(std::string_view what, std::uint32_t value)
{
    do {
        const bool clear = AcceptKeyword("NOT");
        const Token at = m_token;
        const std::int64_t term = Evaluate(Names::Style, "a style", "|");
        CheckRange(at, what, term, kInt32Min, kUint32Max);
        const auto bits = static_cast<std::uint32_t>(term);
        value = clear ? (value & ~bits) : (value | bits);
    } while (AcceptPunct("|"));
    return value;
}

// expr := the expression grammar of Expression.h, on exact integers; the field the
// value goes into checks its range
std::int64_t Parser::Expression(Names names, std::string_view expected)
{
    return Evaluate(names, expected, {});
}

// The parser's tokens as an expression's input: names are the platform's constants.
class Parser::ExpressionTokens : public ExpressionInput {
public:
    ExpressionTokens(Parser& parser, Names names, std::string_view expected)
        : m_parser(parser)
        , m_names(names)
        , m_expected(expected)
    {
    }

    const Token& Peek() override { return m_parser.m_token; }
    void Advance() override { m_parser.Advance(); }

    std::int64_t NameValue(const Token& name) override
    {
        if (EqualsIgnoreCase(name.text, "NOT"))
            m_parser.Fail(name, "NOT may only start a term of a style");
        // A word of the language where a value belongs: the value is missing, and the
        // word is what comes after it.
        if (IsOneOf(name.text, kReservedWords) || IsOneOf(name.text, kUnsupportedTypes) ||
            IsOneOf(name.text, kMemoryOptions))
            m_parser.Fail(name, "expected " + std::string(m_expected) + " but found " + Describe(name));
        const auto value = LookUpName(name.text);
        if (!value)
            m_parser.Fail(name, (m_names == Names::Style ? "unknown style name '" : "undefined identifier '") +
                                    Excerpt(name.text) + "'");
        return *value;
    }

private:
    Parser& m_parser;
    Names m_names;
    std::string_view m_expected;
};

std::int64_t Parser::Evaluate(Names names, std::string_view expected, std::string_view tighterThan)
{
    ExpressionTokens input(*this, names, expected);
    return EvaluateExpression(input, kStatementRules, expected, tighterThan).Signed();
}

}  // namespace rc::compiler
