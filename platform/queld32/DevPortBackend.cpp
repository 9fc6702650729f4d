#include "Backend.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace queld32 {
namespace {

// Each port is the byte at offset = port of the device (or of any file standing in
// for it), so one pread or pwrite of one byte is one port access.
class DevPortBackend final : public Backend {
public:
    explicit DevPortBackend(int fd) : m_fd(fd) {}
    ~DevPortBackend() override { close(m_fd); }
    DevPortBackend(const DevPortBackend&) = delete;
    DevPortBackend& operator=(const DevPortBackend&) = delete;

    std::uint16_t Read(std::uint16_t port) override
    {
        std::uint8_t byte = 0;
        return pread(m_fd, &byte, 1, port) == 1 ? byte : UNREACHABLE;
    }

    void Write(std::uint16_t port, std::uint8_t value) override
    {
        // A short write is not retried: a port access either happens whole or not at all.
        [[maybe_unused]] const ssize_t written = pwrite(m_fd, &value, 1, port);
    }

private:
    int m_fd;
};

}  // namespace

std::unique_ptr<Backend> MakeDevPortBackend(const std::string& path)
{
    int err = TakeInjectedSetupErrno();
    int fd = -1;
    if (err == 0) {
        fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        err = fd < 0 ? errno : 0;
    }
    if (fd < 0) {
        ReportSetupFailure("devport", path, err);
        return std::make_unique<AbsentBackend>();
    }
    return std::make_unique<DevPortBackend>(fd);
}

}  // namespace queld32
