#include "UserNamespace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::HasSubstr;

struct NamespaceCase {
    const char* name;
    const char* uidMap;
    const char* own;
    const char* init;
    const char* said;  // nullptr: the initial namespace
    friend void PrintTo(const NamespaceCase& c, std::ostream* out) { *out << c.name; }
};

class Namespaces : public testing::TestWithParam<NamespaceCase> {};

TEST_P(Namespaces, OnlyTheSystemsOwnCounts)
{
    const NamespaceCase& c = GetParam();
    const std::string why = ports::OutsideInitialNamespace(c.uidMap, c.own, c.init);
    if (!c.said)
        EXPECT_EQ(why, "");
    else
        EXPECT_THAT(why, HasSubstr(c.said));
}

constexpr const char* INIT = "user:[4026531837]";

INSTANTIATE_TEST_SUITE_P(
    Cases, Namespaces,
    testing::Values(
        NamespaceCase{"Initial", "         0          0 4294967295\n", INIT, INIT, nullptr},
        // A plain user cannot read /proc/1's links; the map alone decides then.
        NamespaceCase{"InitialUnreadableInit", "0 0 4294967295\n", INIT, "", nullptr},
        // unshare -Ur: its own uid 0 is someone else's uid outside.
        NamespaceCase{"MappedRoot", "         0       1001          1\n", "user:[4026532200]", "",
                      "it runs in a user namespace (uid_map 0 1001 1)"},
        NamespaceCase{"ManyLines", "0 1001 1\n1 100000 65536\n", "", "", "(uid_map 0 1001 1, 1 100000 65536)"},
        NamespaceCase{"ShiftedRange", "0 100000 65536\n", "", "", "uid_map 0 100000 65536"},
        NamespaceCase{"PartOfTheRange", "0 0 65536\n", "", "", "uid_map 0 0 65536"},
        // Made by root with the whole map: only the links tell.
        NamespaceCase{"WholeMapOtherNamespace", "0 0 4294967295\n", "user:[4026532300]", INIT,
                      "(user:[4026532300], not the system's user:[4026531837])"},
        NamespaceCase{"NoMap", "", INIT, INIT, "cannot tell its user namespace"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
