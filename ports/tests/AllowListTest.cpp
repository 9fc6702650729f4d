/*
 * Checks the parsing and the loading of the allow-list with table-driven cases. The first two
 * suites hand text straight to ParseAllowList and compare the bases or the exact error. The third
 * builds a real file and folder in a temporary directory, then calls LoadAllowList with an amend
 * callback that replaces only the owners, so file types and permission bits are judged as they are
 * on disk. In each suite a refusal must also leave bases empty, so a caller that overlooks the
 * error still has nothing to grant.
 */
#include "AllowList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing::ElementsAreArray;
using testing::HasSubstr;

struct ListCase {
    const char* name;
    const char* text;
    std::vector<std::uint16_t> bases;
    // GoogleTest finds this through argument-dependent lookup and prints the case's name instead
    // of the raw bytes of the struct.
    friend void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }
};

class GoodLists : public testing::TestWithParam<ListCase> {};

TEST_P(GoodLists, GiveEachListedCardOnce)
{
    const ports::AllowList list = ports::ParseAllowList(GetParam().text);
    EXPECT_EQ(list.error, "");
    EXPECT_THAT(list.bases, ElementsAreArray(GetParam().bases));
}

// The edges sit right beside refused ranges: CF0 ends at CF7, just below CF8; D00 starts just
// after CFF; FFF8 ends exactly at FFFF. A text without cards parses without error here; it is
// LoadAllowList that refuses it, as the NoCard case below shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoodLists,
    testing::Values(ListCase{"Empty", "", {}}, ListCase{"OnlyComments", "# no card yet\n\n   \n#300\n", {}},
                    ListCase{"One", "300\n", {0x300}}, ListCase{"NoFinalNewline", "310", {0x310}},
                    ListCase{"CommentsBlanksAndCrLf", "  300  # bench one\r\n\t310\t\n", {0x300, 0x310}},
                    ListCase{"RepeatedOnce", "300\n300\n", {0x300}},
                    ListCase{"PrefixAndCase", "0x2a8\nABC0\n", {0x2A8, 0xABC0}},
                    ListCase{"Edges", "100\nCF0\nD00\nFFF8\n", {0x100, 0xCF0, 0xD00, 0xFFF8}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadLine {
    const char* name;
    const char* text;
    // The whole message, compared exactly, so rewording an error in the parser means changing it
    // here too.
    const char* error;
    friend void PrintTo(const BadLine& c, std::ostream* out) { *out << c.name; }
};

class BadLists : public testing::TestWithParam<BadLine> {};

// One bad line refuses the whole list: the cards before it are not granted either.
TEST_P(BadLists, AreRefusedWithTheLineAndWhy)
{
    const ports::AllowList list = ports::ParseAllowList(GetParam().text);
    EXPECT_EQ(list.error, GetParam().error);
    EXPECT_THAT(list.bases, testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadLists,
    testing::Values(
        BadLine{"SystemPorts", "300\n61\n", "line 2: base 61 is below 100, among the PC's own devices"},
        BadLine{"JustBelow", "FF", "line 1: base FF is below 100, among the PC's own devices"},
        BadLine{"PastTheEnd", "FFF9", "line 1: base FFF9: its 8 ports reach past FFFF"},
        BadLine{"BeyondSixteenBits", "10000", "line 1: base 10000: its 8 ports reach past FFFF"},
        BadLine{"IntoPciConfig", "CF1", "line 1: base CF1: its 8 ports overlap CF8-CFF, the PCI configuration ports"},
        BadLine{"OnPciConfig", "# pci\nCFF\n", "line 2: base CFF: its 8 ports overlap CF8-CFF, the PCI configuration ports"},
        BadLine{"NotHex", "3g0", "line 1: \"3g0\" is not a base in hexadecimal"},
        BadLine{"TwoOnALine", "300 310", "line 1: \"300 310\" is not a base in hexadecimal"},
        BadLine{"Signed", "-300", "line 1: \"-300\" is not a base in hexadecimal"},
        BadLine{"Overflow", "100000000", "line 1: \"100000000\" is not a base in hexadecimal"},
        BadLine{"PrefixOnly", "\n\n0x # half", "line 3: \"0x\" is not a base in hexadecimal"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file made by the test, in a folder of its own; the test cannot make either owned
// by root, so the status says root unless a case says otherwise.
struct FileCase {
    const char* name;
    // A plain function pointer, so the lambdas given here cannot capture. The folder already
    // exists when it is called; the file does not.
    void (*make)(const std::filesystem::path& folder, const std::filesystem::path& file);
    // Put into the status by the amend callback; the files on disk keep the owner who runs the
    // test.
    uid_t fileOwner, folderOwner;
    const char* error;  // a part of it; empty for a list that is read
    friend void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }
};

void Write(const std::filesystem::path& file, const std::string& text, mode_t mode = 0644)
{
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // mode changes, even to a read-only one.
    std::ofstream(file) << text;
    // Set explicitly because the umask filters the mode at creation: under 022, a file meant to be
    // 0664 would come out as 0644 and the case would test nothing.
    chmod(file.c_str(), mode);
}

class ListFiles : public testing::TestWithParam<FileCase> {
protected:
    void SetUp() override
    {
        std::string top = testing::TempDir() + "ports_list_XXXXXX";
        // mkdtemp writes the unique name over the X's in place, so top holds the real path only
        // after this call.
        ASSERT_NE(mkdtemp(top.data()), nullptr);
        m_top = top;
        // One level below the temporary directory, so a case can remove or rename the folder and
        // put another beside it, all within what TearDown deletes.
        m_folder = m_top / "etc";
        std::filesystem::create_directory(m_folder);
        // Under a umask of 002 the new folder would be group-writable, and the cases expecting a
        // trusted folder would fail.
        chmod(m_folder.c_str(), 0755);
    }
    void TearDown() override { std::filesystem::remove_all(m_top); }

    std::filesystem::path m_top, m_folder;
};

TEST_P(ListFiles, AreTrustedOnlyAsRootsOwn)
{
    const FileCase& c = GetParam();
    const std::filesystem::path file = m_folder / "ports.conf";
    c.make(m_folder, file);
    const ports::AllowList list = ports::LoadAllowList(file.string(), [&](struct stat& f, struct stat& d) {
        f.st_uid = c.fileOwner;
        d.st_uid = c.folderOwner;
    });
    if (*c.error == '\0') {
        EXPECT_EQ(list.error, "");
        EXPECT_THAT(list.bases, ElementsAreArray({std::uint16_t{0x300}, std::uint16_t{0x310}}));
        return;
    }
    // Holds for a fault of the folder too: the message still begins with the path of the file.
    EXPECT_THAT(list.error, testing::StartsWith(file.string()));
    EXPECT_THAT(list.error, HasSubstr(c.error));
    EXPECT_THAT(list.bases, testing::IsEmpty());
}

constexpr uid_t ROOT = 0, USER = 1000;
const auto good = [](const std::filesystem::path&, const std::filesystem::path& file) { Write(file, "300\n310\n"); };

// Each refusal case spoils one thing and leaves the rest acceptable, so the expected reason is the
// one that applies. 0664 and 0646 set the group's and the others' write bit separately, and 70000
// bytes exceed the 65536 of 64 KiB.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListFiles,
    testing::Values(
        FileCase{"Trusted", good, ROOT, ROOT, ""},
        FileCase{"ReadOnlyByAll", [](auto&, auto& file) { Write(file, "300\n310\n", 0444); }, ROOT, ROOT, ""},
        FileCase{"Missing", [](auto&, auto&) {}, ROOT, ROOT, "does not exist"},
        FileCase{"FolderMissing", [](auto& folder, auto&) { std::filesystem::remove(folder); }, ROOT, ROOT,
                 "does not exist"},
        FileCase{"SymbolicLink",
                 [](auto& folder, auto& file) {
                     Write(folder / "real.conf", "300\n310\n");
                     // The relative target resolves against the link's own folder, so the link
                     // leads to a good list and only its being a link can be the reason.
                     std::filesystem::create_symlink("real.conf", file);
                 },
                 ROOT, ROOT, "refused: it is a symbolic link"},
        FileCase{"FolderSymbolicLink",
                 [](auto& folder, auto&) {
                     const auto real = folder.parent_path() / "real";
                     std::filesystem::rename(folder, real);
                     std::filesystem::create_directory_symlink(real, folder);
                     // Written through the real folder, so the list can be reached by the expected
                     // path and only the linked folder is at fault.
                     Write(real / "ports.conf", "300\n310\n");
                 },
                 ROOT, ROOT, "refused: its folder is not a folder, or a symbolic link"},
        FileCase{"NotRegular", [](auto&, auto& file) { std::filesystem::create_directory(file); }, ROOT, ROOT,
                 "refused: it is not a regular file"},
        FileCase{"Fifo", [](auto&, auto& file) { mkfifo(file.c_str(), 0644); }, ROOT, ROOT,
                 "refused: it is not a regular file"},
        FileCase{"NotRootsFile", good, USER, ROOT, "refused: it is not owned by root"},
        FileCase{"NotRootsFolder", good, ROOT, USER, "is not owned by root"},
        FileCase{"GroupWritable", [](auto&, auto& file) { Write(file, "300\n310\n", 0664); }, ROOT, ROOT,
                 "refused: it is writable by group or others"},
        FileCase{"OthersWritable", [](auto&, auto& file) { Write(file, "300\n310\n", 0646); }, ROOT, ROOT,
                 "refused: it is writable by group or others"},
        FileCase{"FolderGroupWritable",
                 [](auto& folder, auto& file) {
                     Write(file, "300\n310\n");
                     chmod(folder.c_str(), 0775);
                 },
                 ROOT, ROOT, "is writable by group or others"},
        FileCase{"FolderStickyButOpen",
                 [](auto& folder, auto& file) {
                     Write(file, "300\n310\n");
                     // The sticky bit limits who may delete or rename entries, but others can
                     // still create files, so the folder counts as writable.
                     chmod(folder.c_str(), 01777);
                 },
                 ROOT, ROOT, "is writable by group or others"},
        FileCase{"BadLine", [](auto&, auto& file) { Write(file, "300\n3g0\n"); }, ROOT, ROOT,
                 "refused: line 2: \"3g0\" is not a base"},
        FileCase{"NoCard", [](auto&, auto& file) { Write(file, "# none yet\n"); }, ROOT, ROOT, "lists no card"},
        FileCase{"Huge", [](auto&, auto& file) { Write(file, std::string(70000, '#')); }, ROOT, ROOT,
                 "refused: it is larger than 64 KiB"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
