/*
 * Builds one make rule from a target and its dependencies, escaping each name on the way. The
 * first name that cannot be escaped ends the work and comes back in `refused`.
 */
#include "Depfile.h"

namespace rc::compiler {

namespace {

std::optional<std::string> Escape(const std::string& path)
{
    std::string out;
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == ':' || c == '\\')
            return std::nullopt;
        if (c == ' ' || c == '#')
            out += '\\';
        // Make expands a single dollar as a variable, so it is doubled: a$b is written a$$b, while
        // a blank gets a backslash instead.
        if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}

}  // namespace

std::optional<std::string> DepfileRule(const std::string& target, const std::vector<std::string>& dependencies,
                                       std::string& refused)
{
    const auto escapedTarget = Escape(target);
    if (!escapedTarget) {
        refused = target;
        return std::nullopt;
    }
    std::string rule = *escapedTarget + ":";
    for (const std::string& dependency : dependencies) {
        const auto escaped = Escape(dependency);
        if (!escaped) {
            refused = dependency;
            return std::nullopt;
        }
        rule += " \\\n  " + *escaped;
    }
    return rule + "\n";
}

}  // namespace rc::compiler
