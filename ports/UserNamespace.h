#pragma once
// Whether the launcher runs in the system's own user namespace. The kernel grants I/O
// ports only for the capability held there: in a namespace of one's own, uid 0 and a
// full set of capabilities are easy to have, and count for neither the allow-list's
// owner nor the grant.

#include <string>
#include <string_view>

namespace ports {

// Why a process is not in the initial user namespace, or empty when it is. uidMap is
// its /proc/self/uid_map; ownNamespace and initNamespace are the links
// /proc/self/ns/user and /proc/1/ns/user, each empty where it could not be read.
std::string OutsideInitialNamespace(std::string_view uidMap, std::string_view ownNamespace,
                                    std::string_view initNamespace);

// The same for this process, read from /proc.
std::string OutsideInitialNamespace();

}  // namespace ports
