#include "Check.h"
#include "Text.h"

#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>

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

// Takes samples as fast as the port gives them and keeps what the judging needs. While
// it samples it neither allocates (the room is made before each try) nor writes.
class Sampler {
public:
    Sampler(driver::PortDriver& port, const Clock& clock, const Settings& settings, const RunOptions& options,
            Timeline& timeline)
        : m_port(port), m_clock(clock), m_base(settings.base), m_options(options), m_timeline(timeline)
    {
    }

    // Writes the relay bytes; once sampling has begun the write is a sample of its own,
    // after the last sample before it. Gives the write's index in the timeline.
    std::size_t SetRelays(std::uint16_t relays)
    {
        Mark();
        const std::uint64_t from = m_taken ? m_clock() : 0;
        m_port.WritePortByte(m_base + RELAY_LOW, static_cast<std::uint8_t>(relays & 0xFF));
        m_port.WritePortByte(m_base + RELAY_HIGH, static_cast<std::uint8_t>(relays >> 8));
        m_relays = relays;
        if (!m_taken)
            return 0;
        const Sample write{m_clock(), from, relays, m_last.inputs};
        Store(write);
        m_writtenUs = write.us;
        return m_timeline.samples.size() - 1;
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
        const bool changed = !m_taken || sample.inputs != m_last.inputs;
        const bool gap = sample.us - sample.previousUs > GAP_US;
        if (changed || gap)
            m_steadyFromUs = now;
        m_last = sample;
        m_taken = true;
        m_lastStored = false;
        if (changed || gap)
            Store(sample);
        m_timeline.endUs = now;
        return Status::Going;
    }

    // Samples until every input has been steady (unchanged and watched without a gap)
    // for steadyUs and, if rest is given, reads it; at most timeoutUs.
    Status WaitQuiet(std::optional<std::uint16_t> rest, std::uint64_t steadyUs, std::uint64_t timeoutUs)
    {
        Status status = Take();
        const std::uint64_t fromUs = m_last.us;
        while (status == Status::Going && !Quiet(rest, steadyUs) && m_last.us - fromUs <= timeoutUs)
            status = Take();
        return status;
    }

    // After a write: samples until input reads level or the timeout has passed since
    // the write, then on until the hold has passed and the inputs are quiet (at rest,
    // if given), at most the timeout more.
    Status Step(int input, bool level, std::optional<std::uint16_t> rest, const Settings& settings)
    {
        const std::uint64_t timeoutUs = std::uint64_t(settings.timeoutMs) * 1000;
        const std::uint64_t holdUs = std::uint64_t(settings.holdMs) * 1000;
        const std::uint64_t steadyUs = std::uint64_t(settings.bounceMs) * 1000;
        Status status = Status::Going;
        while ((status = Take()) == Status::Going) {
            if (((m_last.inputs >> input) & 1) == level || m_last.previousUs - std::min(m_last.previousUs, m_writtenUs) > timeoutUs)
                break;
        }
        const std::uint64_t edgeUs = m_last.us;
        while (status == Status::Going && !(m_last.us - edgeUs >= holdUs && Quiet(rest, steadyUs)) &&
               m_last.us - edgeUs <= timeoutUs + holdUs)
            status = Take();
        return status;
    }

    // Keeps the last sample taken, if it is not kept yet: where a stretch ends.
    void Mark()
    {
        if (m_taken && !m_lastStored)
            Store(m_last);
    }

    // Room for the samples of a try, made before it begins.
    void MakeRoom()
    {
        constexpr std::size_t ROOM = 4096;
        auto& samples = m_timeline.samples;
        if (samples.capacity() - samples.size() < ROOM)
            samples.reserve(std::max(samples.capacity() * 2, samples.size() + ROOM));
    }

    const Sample& Last() const { return m_last; }
    std::int32_t Unreachable() const { return m_unreachable; }

private:
    bool Quiet(std::optional<std::uint16_t> rest, std::uint64_t steadyUs) const
    {
        return m_last.us - m_steadyFromUs >= steadyUs && (!rest || m_last.inputs == *rest);
    }

    void Store(const Sample& sample)
    {
        m_timeline.samples.push_back(sample);
        m_lastStored = true;
        if (m_options.onSample)
            m_options.onSample(sample);
    }

    driver::PortDriver& m_port;
    const Clock& m_clock;
    std::int32_t m_base;
    const RunOptions& m_options;
    Timeline& m_timeline;
    std::uint16_t m_relays = 0;
    std::uint8_t m_inputs[2]{};
    Sample m_last;
    std::uint64_t m_lastBefore = 0;    // when the last sample's reads began
    std::uint64_t m_steadyFromUs = 0;  // since when no input changed and no gap was seen
    std::uint64_t m_writtenUs = 0;     // when the last write was done
    bool m_taken = false;
    bool m_lastStored = false;
    std::int32_t m_unreachable = -1;
};

// Real-time sampling for the run, where Linux allows it: the memory the process has
// kept in RAM, and SCHED_FIFO for the calling thread alone (the one that samples), at
// the priority RLIMIT_RTPRIO grants (or, with the right to any, at PRIORITY). A limited
// RLIMIT_RTTIME rules it out: the kernel would end a thread that samples without pause.
class RealTime {
public:
    explicit RealTime(bool wanted)
    {
        if (!wanted)
            return;
#if !defined(__SANITIZE_ADDRESS__)
        // What is mapped now, as it faults in; never what is mapped later, which a lock
        // limit would then refuse in the middle of a run.
        m_locked = mlockall(MCL_CURRENT | MCL_ONFAULT) == 0;
#endif
        rlimit priority{}, cpu{};
        if (getrlimit(RLIMIT_RTPRIO, &priority) != 0 || getrlimit(RLIMIT_RTTIME, &cpu) != 0 ||
            cpu.rlim_cur != RLIM_INFINITY)
            return;
        if (pthread_getschedparam(pthread_self(), &m_policy, &m_param) != 0)
            return;
        sched_param fifo{};
        fifo.sched_priority = static_cast<int>(priority.rlim_cur > 0 ? std::min<rlim_t>(priority.rlim_cur, PRIORITY) : PRIORITY);
        // Without the limit or the right, this fails and the run goes on as it is.
        m_fifo = pthread_setschedparam(pthread_self(), SCHED_FIFO, &fifo) == 0;
    }
    ~RealTime()
    {
        if (m_fifo)
            pthread_setschedparam(pthread_self(), m_policy, &m_param);
        if (m_locked)
            munlockall();
    }
    RealTime(const RealTime&) = delete;
    RealTime& operator=(const RealTime&) = delete;

    bool Fifo() const { return m_fifo; }

private:
    // Above every ordinary thread; below the kernel's and an audio system's own.
    static constexpr rlim_t PRIORITY = 10;
    bool m_locked = false;
    bool m_fifo = false;
    int m_policy = SCHED_OTHER;
    sched_param m_param{};
};

Status Drive(Sampler& sampler, const Settings& settings, const RunOptions& options, Result& result)
{
    const std::uint64_t timeoutUs = std::uint64_t(settings.timeoutMs) * 1000;
    const std::uint64_t steadyUs = std::uint64_t(settings.bounceMs) * 1000;
    Timeline& timeline = result.timeline;
    // A card left switched on settles first; what it reads then is its rest.
    Status status = sampler.WaitQuiet(std::nullopt, steadyUs, timeoutUs);
    const std::uint16_t rest = sampler.Last().inputs;
    for (int cycle = 1; cycle <= settings.cycles && status == Status::Going; ++cycle) {
        for (int n = 0; n < CHANNELS && status == Status::Going; ++n) {
            if (options.onChannel)
                options.onChannel(cycle, n);
            const int input = settings.map[n];
            for (int attempt = 1; status == Status::Going; ++attempt) {
                // Only inputs at rest and quiet start a measurement.
                status = sampler.WaitQuiet(rest, steadyUs, timeoutUs);
                if (status != Status::Going)
                    break;
                sampler.MakeRoom();
                const std::size_t on = sampler.SetRelays(static_cast<std::uint16_t>(1u << n));
                if (status == Status::Going)
                    status = sampler.Step(input, true, std::nullopt, settings);
                sampler.SetRelays(0);
                if (status == Status::Going)
                    status = sampler.Step(input, false, rest, settings);
                sampler.Mark();
                if (status != Status::Going || attempt == ATTEMPTS || CycleStands(timeline, on, settings))
                    break;
                timeline.retried.push_back(on);
                ++result.repeatedSteps;
            }
        }
    }
    return status;
}

std::string ChannelList(const std::vector<int>& channels)
{
    std::string list;
    for (const int n : channels)
        list += (list.empty() ? "" : ", ") + std::to_string(n);
    return list;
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
        result.timeline.samples.reserve(1 << 16);
        const RealTime realTime(options.realTime);
        result.realTime = realTime.Fifo();
        const RelaysOff off(port, settings.base);
        Sampler sampler(port, clock, settings, options, result.timeline);
        sampler.SetRelays(0);
        status = sampler.Take();
        // An empty bus reads all ones: with no card there is nothing to drive.
        if (status == Status::Going && !NoCardAnswers(result.timeline))
            status = Drive(sampler, settings, options, result);
        sampler.Mark();
        if (status == Status::NoAccess)
            return finish(Outcome::Error, "no port access: the driver gave 0xAA55 for port 0x" +
                                              HexDigits(static_cast<unsigned>(sampler.Unreachable())) + " during the run");
    }
    if (status == Status::Cancelled)
        return finish(Outcome::Cancelled);
    result.noCard = NoCardAnswers(result.timeline);
    result.channels = Judge(result.timeline, settings);
    // A card not wholly measured has neither a pass nor a full list of its faults.
    if (const std::vector<int> unmeasured = UnmeasuredChannels(result); !unmeasured.empty()) {
        const ChannelResult& first = result.channels[std::size_t(unmeasured.front())];
        std::string why = "could not measure " +
                          (unmeasured.size() == 1 ? "channel " + std::to_string(first.channel)
                                                  : std::to_string(unmeasured.size()) + " channels (" +
                                                        ChannelList(unmeasured) + "); channel " +
                                                        std::to_string(first.channel)) +
                          ": " + first.reason;
        if (!result.realTime)
            why += " (the sampling had no real-time priority)";
        return finish(Outcome::Error, why + "; test again");
    }
    return finish(FailedChannels(result).empty() ? Outcome::Pass : Outcome::Fail);
}

}  // namespace check
