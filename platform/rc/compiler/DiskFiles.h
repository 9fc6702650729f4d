#pragma once
// Files as the tool reads them: from the disk, each known by its device and inode.

#include "Diagnostic.h"

namespace rc::compiler {

class DiskFiles : public FileSource {
public:
    // Regular files only: a directory or a device is no script.
    std::optional<FileIdentity> Identify(const std::string& path) const override;
    // Read into one string of the file's size, so the text is never held twice.
    std::optional<std::string> Read(const std::string& path) const override;
};

}  // namespace rc::compiler
