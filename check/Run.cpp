#include "Check.h"
#include "Text.h"


namespace check {
namespace {

enum class Status { Going, Cancelled, NoAccess };

// Switches every relay off when it goes, whatever ended the run.
class RelaysOff {
public:
    RelaysOff(driver::PortDriver& port, std::int32_t base) : m_port(port), m_base(base) {}
    ~RelaysOff()
    {
        m_port.WritePortByte(m_base + RELAY_LOW, 0);
        m_port.WritePortByte(m_base + RELAY_HIGH, 0);
    }
    RelaysOff(const RelaysOff&) = delete;
    RelaysOff& operator=(const RelaysOff&) = delete;

private:
    driver::PortDriver& m_port;
    std::int32_t m_base;
};

// Takes samples as fast as the port gives them and keeps the changes.
class Sampler {
public:
    Sampler(driver::PortDriver& port, const Clock& clock, const Settings& settings, const RunOptions& options,
            Timeline& timeline)
        : m_port(port), m_clock(clock), m_base(settings.base), m_options(options), m_timeline(timeline)
    {
    }

    void SetRelays(std::uint16_t relays)
    {
        m_port.WritePortByte(m_base + RELAY_LOW, static_cast<std::uint8_t>(relays & 0xFF));
        m_port.WritePortByte(m_base + RELAY_HIGH, static_cast<std::uint8_t>(relays >> 8));
        m_relays = relays;
    }

    // One sample; the time it was taken is Last().us.
    Status Take()
    {
        if (m_options.cancel && m_options.cancel->load(std::memory_order_relaxed))
            return Status::Cancelled;
        const std::uint64_t before = m_clock();
        for (const std::int32_t offset : {INPUT_LOW, INPUT_HIGH}) {
            const std::uint16_t value = m_port.ReadPortByte(m_base + offset);
            if (value == driver::DRIVER_ABSENT) {
                m_unreachable = m_base + offset;
                return Status::NoAccess;
            }
            m_inputs[offset == INPUT_LOW ? 0 : 1] = static_cast<std::uint8_t>(value);
        }
        // A change this sample shows and the one before did not came after that one's
        // reads began and before these ended: timed so, a pause anywhere in between,
        // even between a read and its clock, widens the interval it is known to lie in.
        const std::uint64_t now = m_clock();
        const Sample sample{now, m_taken ? m_lastBefore : before, m_relays,
                            static_cast<std::uint16_t>(m_inputs[1] << 8 | m_inputs[0])};
        m_lastBefore = before;
        if (!m_taken || sample.relays != m_last.relays || sample.inputs != m_last.inputs) {
            m_timeline.samples.push_back(sample);
            if (m_options.onSample)
                m_options.onSample(sample);
        }
        m_last = sample;
        m_taken = true;
        m_timeline.endUs = now;
        return Status::Going;
    }

    // Samples until input reads level or timeoutUs have passed since fromUs, then on
    // through the hold.
    Status Step(int input, bool level, std::uint64_t fromUs, std::uint64_t timeoutUs, std::uint64_t holdUs)
    {
        Status status = Status::Going;
        while ((status = Take()) == Status::Going) {
            if (((m_last.inputs >> input) & 1) == level || m_last.us - fromUs > timeoutUs)
                break;
        }
        const std::uint64_t holdFrom = m_last.us;
        while (status == Status::Going && m_last.us - holdFrom < holdUs)
            status = Take();
        return status;
    }

    const Sample& Last() const { return m_last; }
    std::int32_t Unreachable() const { return m_unreachable; }

private:
    driver::PortDriver& m_port;
    const Clock& m_clock;
    std::int32_t m_base;
    const RunOptions& m_options;
    Timeline& m_timeline;
    std::uint16_t m_relays = 0;
    std::uint8_t m_inputs[2]{};
    Sample m_last;
    std::uint64_t m_lastBefore = 0;  // when the last sample's reads began
    bool m_taken = false;
    std::int32_t m_unreachable = -1;
};

// A change seen only after a pause this long (the process was not running, or the
// port stalled) is known too loosely to judge; the channel is measured again.
constexpr std::uint64_t PAUSE_US = 200;
constexpr int ATTEMPTS = 4;

bool PausedAtAChange(const Timeline& timeline, std::size_t from)
{
    for (std::size_t k = from; k < timeline.samples.size(); ++k)
        if (timeline.samples[k].us - timeline.samples[k].previousUs > PAUSE_US)
            return true;
    return false;
}

Status Drive(Sampler& sampler, const Settings& settings, const RunOptions& options, Result& result)
{
    const std::uint64_t timeoutUs = std::uint64_t(settings.timeoutMs) * 1000;
    const std::uint64_t holdUs = std::uint64_t(settings.holdMs) * 1000;
    auto& samples = result.timeline.samples;
    for (int cycle = 1; cycle <= settings.cycles; ++cycle) {
        for (int n = 0; n < CHANNELS; ++n) {
            if (options.onChannel)
                options.onChannel(cycle, n);
            const int input = settings.map[n];
            for (int attempt = 1;; ++attempt) {
                const std::size_t mark = samples.size();
                for (const bool on : {true, false}) {
                    sampler.SetRelays(on ? static_cast<std::uint16_t>(1u << n) : 0);
                    Status status = sampler.Take();
                    if (status == Status::Going)
                        status = sampler.Step(input, on, sampler.Last().us, timeoutUs, holdUs);
                    if (status != Status::Going)
                        return status;
                }
                if (attempt == ATTEMPTS || !PausedAtAChange(result.timeline, mark))
                    break;
                samples.resize(mark);
                ++result.repeatedSteps;
            }
        }
    }
    return Status::Going;
}

}  // namespace

Result Run(driver::PortDriver& port, const Clock& clock, const Settings& settings, const RunOptions& options)
{
    Result result;
    result.settings = settings;
    const std::uint64_t startUs = clock();
    const auto finish = [&](Outcome outcome, std::string error = {}) {
        result.outcome = outcome;
        result.error = std::move(error);
        result.durationUs = clock() - startUs;
        return result;
    };

    if (std::string invalid = ValidateSettings(settings); !invalid.empty())
        return finish(Outcome::Error, "cannot run: " + invalid);
    // The system port answers on every PC, so the sentinel there means the driver
    // cannot reach any port: nothing is written then.
    if (port.ReadPortByte(driver::PROBE_PORT) == driver::DRIVER_ABSENT)
        return finish(Outcome::Error, "no port access: the driver library reads 0xAA55 at the system port 0x61, so it "
                                          "reaches no I/O port (the kernel grants this process no port access)");

    Status status = Status::Going;
    {
        const RelaysOff off(port, settings.base);
        Sampler sampler(port, clock, settings, options, result.timeline);
        sampler.SetRelays(0);
        status = sampler.Take();
        // An empty bus reads all ones: with no card there is nothing to drive.
        if (status == Status::Going && !NoCardAnswers(result.timeline))
            status = Drive(sampler, settings, options, result);
        if (status == Status::NoAccess)
            return finish(Outcome::Error, "no port access: the driver gave 0xAA55 for port 0x" +
                                              HexDigits(static_cast<unsigned>(sampler.Unreachable())) + " during the run");
    }
    if (status == Status::Cancelled)
        return finish(Outcome::Cancelled);
    result.noCard = NoCardAnswers(result.timeline);
    result.channels = Judge(result.timeline, settings);
    return finish(FailedChannels(result).empty() ? Outcome::Pass : Outcome::Fail);
}

}  // namespace check
