// Every short sequence of host calls, and a few hundred longer ones, made
// while the plug-in's message thread is busy, must leave the same offline
// render as the same calls made beside a free message thread: how late the
// message thread carries out the preparations and releases the host asked
// for must never show in the audio.

#include "EQProcessorTestSupport.h"
#include "HostThreadSupport.h"
#include "TestHelpers.h"

#include "engine/MessageThreadExclusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace EQProcessorTestSupport;
using namespace HostThreadSupport;
using Orvane::EQProcessor;

namespace
{
/** The host calls the sequences are made of. */
enum class Call
{
    prepare48k,
    prepare44k,
    release,
    gainDown,
    gainUp,
    loadState,
    speaker,
    bypassOn,
    bypassOff,
    offlineBlock
};

constexpr int callKinds = 10;

const char* describe (Call call)
{
    switch (call)
    {
        case Call::prepare48k:   return "prepare 48k/256";
        case Call::prepare44k:   return "prepare 44.1k/512";
        case Call::release:      return "release";
        case Call::gainDown:     return "gain -7.5";
        case Call::gainUp:       return "gain +4";
        case Call::loadState:    return "load state";
        case Call::speaker:      return "Speaker R20";
        case Call::bypassOn:     return "Bypass on";
        case Call::bypassOff:    return "Bypass off";
        case Call::offlineBlock: return "offline block";
    }

    return "";
}

/** One host's run: optionally a realtime start beside a free message
    thread, then the calls, then the offline blocks that every run ends with. */
struct Sequence
{
    std::vector<Call> calls;
    bool realtimeFirst = false;

    std::string describe() const
    {
        std::ostringstream text;
        text << (realtimeFirst ? "[realtime first] " : "");

        for (size_t i = 0; i < calls.size(); ++i)
            text << (i > 0 ? ", " : "") << ::describe (calls[i]);

        return text.str();
    }
};

/** How many of the sequence's calls hand work to the message thread. */
int handOverCount (const Sequence& sequence)
{
    return (int) std::count_if (sequence.calls.begin(), sequence.calls.end(), [] (Call call)
    {
        return call == Call::prepare48k || call == Call::prepare44k || call == Call::release;
    });
}

/** Every sequence of up to three calls, each with and without a realtime
    start, then longSequences of four to eight calls drawn with a fixed
    seed. */
std::vector<Sequence> enumerateSequences (int longSequences)
{
    std::vector<Sequence> sequences;

    for (int length = 1; length <= 3; ++length)
    {
        int count = 1;

        for (int i = 0; i < length; ++i)
            count *= callKinds;

        for (int index = 0; index < count; ++index)
        {
            std::vector<Call> calls;

            for (int i = 0, rest = index; i < length; ++i, rest /= callKinds)
                calls.push_back ((Call) (rest % callKinds));

            for (const bool realtimeFirst : { false, true })
                sequences.push_back ({ calls, realtimeFirst });
        }
    }

    // The raw engine output, so the draw is the same with every library.
    std::mt19937 random (29);

    for (int s = 0; s < longSequences; ++s)
    {
        Sequence sequence;
        const auto length = 4 + (int) (random() % 5);

        for (int i = 0; i < length; ++i)
            sequence.calls.push_back ((Call) (random() % callKinds));

        sequence.realtimeFirst = random() % 2 == 0;
        sequences.push_back (std::move (sequence));
    }

    return sequences;
}

constexpr int blockSize = 256;
constexpr int finalOfflineBlocks = 8;

/** The state document the sequences load: another gain, speaker and Sub. */
const juce::MemoryBlock& loadedState()
{
    static const auto state = stateWith ({ { "gain", -3.0f }, { "Speaker", 2.0f }, { "Sub", 5.0f } });
    return state;
}

/** Waits, on a host thread, until the message thread has run everything
    posted to it so far, which includes the work a preparation or release
    handed to it: beside a free message thread every call is then carried
    out before the next is made, however loaded the machine. */
void waitForTheMessageThread()
{
    const auto ran = postFlag();
    const auto end = Clock::now() + std::chrono::minutes (1);

    while (! ran->load() && Clock::now() < end)
        std::this_thread::sleep_for (std::chrono::microseconds (200));
}

/** What the message thread does while a host thread makes its calls. */
enum class MessageThread
{
    free,         // dispatching all the time
    blocked,      // waiting on a condition variable, running nothing
    working,      // computing, dispatching nothing
    workingLong   // computing for longer than builds and teardowns wait for it
};

const char* describe (MessageThread mode)
{
    switch (mode)
    {
        case MessageThread::free:        return "free";
        case MessageThread::blocked:     return "blocked";
        case MessageThread::working:     return "working";
        case MessageThread::workingLong: return "working past the build bound";
    }

    return "";
}

/** Whether the message thread stays busy until the host threads have made
    their calls (rather than free, or busy for a fixed time). */
bool busyUntilSettled (MessageThread mode)
{
    return mode == MessageThread::blocked || mode == MessageThread::working;
}

/** How long the message thread works in the long case: a second longer than
    building or tearing down an instance waits for it. */
constexpr int longBusyMs = Orvane::MessageThreadExclusion::waitLimitMs + 1000;

/** The host threads of one batch and the message thread meet here: the
    message thread becomes busy once every host thread has made its realtime
    start, and stays busy until every host thread has made its calls or is
    waiting in an offline block for a preparation (which needs the message
    thread back), or for a fixed time. */
struct Meeting
{
    std::mutex mutex;
    std::condition_variable changed;
    int ready = 0, settled = 0;
    bool busy = false;

    void add (int& counter)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            ++counter;
        }

        changed.notify_all();
    }

    void waitUntilBusy()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return busy; });
    }
};

/** One host thread's run of one sequence on one instance. */
class HostRun
{
public:
    HostRun (const Sequence& s, MessageThread m, Meeting& meeting) : sequence (s), mode (m), meeting (meeting) {}

    void run()
    {
        // In the long case the instance is built while the message thread
        // is busy, as the framework's LV2 hosting builds one inside every
        // preparation; otherwise it is built before.
        if (mode == MessageThread::workingLong)
            meeting.waitUntilBusy();

        if (processor == nullptr)
        {
            const auto start = Clock::now();
            processor = std::make_unique<EQProcessor>();
            buildMs = millisecondsSince (start);
        }

        if (sequence.realtimeFirst)
        {
            prepare (*processor, 2, 48000.0, blockSize);
            waitForTheMessageThread();
            processor->setNonRealtime (false);
            play (1, nullptr);
        }

        if (busyUntilSettled (mode))
        {
            meeting.add (meeting.ready);
            meeting.waitUntilBusy();
        }

        processor->setNonRealtime (true);

        for (const auto call : sequence.calls)
            make (call);

        settle();
        play (finalOfflineBlocks, &offline);
    }

    juce::AudioBuffer<float> offline;
    std::unique_ptr<EQProcessor> processor;
    double buildMs = 0.0;

private:
    void make (Call call)
    {
        switch (call)
        {
            case Call::prepare48k:   handOver ([this] { prepare (*processor, 2, 48000.0, blockSize); }, true); break;
            case Call::prepare44k:   handOver ([this] { prepare (*processor, 2, 44100.0, 2 * blockSize); }, true); break;
            case Call::release:      handOver ([this] { processor->releaseResources(); }, false); break;
            case Call::gainDown:     setGlobal (*processor, "gain", -7.5f); break;
            case Call::gainUp:       setGlobal (*processor, "gain", 4.0f); break;
            case Call::speaker:      setGlobal (*processor, "Speaker", 1.0f); break;
            case Call::bypassOn:     setGlobal (*processor, "Bypass", 1.0f); bypassed = true; break;
            case Call::bypassOff:    setGlobal (*processor, "Bypass", 0.0f); bypassed = false; break;

            case Call::loadState:
                processor->setStateInformation (loadedState().getData(), (int) loadedState().getSize());
                bypassed = false;
                break;

            case Call::offlineBlock:
                // A block that will wait for a preparation needs the message
                // thread back: this host thread has done what it can.
                if (preparationAsked && ! bypassed)
                    settle();

                play (1, &offline);
                break;
        }
    }

    template <typename HostCall>
    void handOver (HostCall&& hostCall, bool isPreparation)
    {
        hostCall();
        preparationAsked = isPreparation;

        if (mode == MessageThread::free)
            waitForTheMessageThread();
    }

    void settle()
    {
        if (! settled && busyUntilSettled (mode))
            meeting.add (meeting.settled);

        settled = true;
    }

    /** Plays blocks of a continuous two-channel sine, appending them to
        output when there is one. */
    void play (int blocks, juce::AudioBuffer<float>* output)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i, ++position)
            {
                const double t = (double) position / 48000.0;
                block.setSample (0, i, (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)));
                block.setSample (1, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 3000.0 * t)));
            }

            processor->processBlock (block, midi);

            if (output != nullptr)
            {
                const auto start = output->getNumSamples();
                output->setSize (2, start + blockSize, true);

                for (int ch = 0; ch < 2; ++ch)
                    output->copyFrom (ch, start, block, ch, 0, blockSize);
            }
        }
    }

    const Sequence& sequence;
    const MessageThread mode;
    Meeting& meeting;
    std::int64_t position = 0;
    bool preparationAsked = false, bypassed = false, settled = false;
};
} // namespace

namespace
{
/** How many host threads, each with an instance of its own, meet one busy
    period of the message thread. Every instance watches the settings folder
    with an inotify instance of its own, of which a user has 128 in all. */
constexpr int batchSize = 24;

/** The longest the message thread stays blocked or working for one batch,
    should a host thread never settle: far below the time an offline block
    waits for a message thread that stands still, so that even then nothing
    is given up on. */
constexpr int busyCapMs = 2000;

struct Runs
{
    std::vector<juce::AudioBuffer<float>> offline;
    int cappedBatches = 0;
    double slowestBuildMs = 0.0;
};

/** Runs each sequence on an instance of its own beside a message thread
    that is free or busy as the mode says, batchSize host threads at a time,
    and returns each run's offline blocks end to end. */
Runs runAll (const std::vector<const Sequence*>& sequences, MessageThread mode)
{
    Runs runs;

    for (size_t first = 0; first < sequences.size(); first += batchSize)
    {
        const auto last = std::min (sequences.size(), first + (size_t) batchSize);
        const auto count = (int) (last - first);

        Meeting meeting;
        std::vector<std::unique_ptr<HostRun>> hosts;

        for (auto i = first; i < last; ++i)
        {
            hosts.push_back (std::make_unique<HostRun> (*sequences[i], mode, meeting));

            // Built here, on the message thread, so that building waits for
            // nothing; in the long case each host thread builds its own.
            if (mode != MessageThread::workingLong)
                hosts.back()->processor = std::make_unique<EQProcessor>();
        }

        std::atomic<int> finished { 0 };
        std::vector<std::thread> threads;

        for (auto& host : hosts)
            threads.emplace_back ([&finished, run = host.get()] { run->run(); ++finished; });

        if (busyUntilSettled (mode))
            TestHelpers::waitFor ([&]
            {
                const std::lock_guard<std::mutex> lock (meeting.mutex);
                return meeting.ready == count;
            }, 600000);

        if (mode != MessageThread::free)
        {
            {
                const std::lock_guard<std::mutex> lock (meeting.mutex);
                meeting.busy = true;
            }

            meeting.changed.notify_all();

            const auto allSettled = [&] { return meeting.settled == count; };
            bool capped = false;

            if (mode == MessageThread::blocked)
            {
                std::unique_lock<std::mutex> lock (meeting.mutex);
                capped = ! meeting.changed.wait_for (lock, std::chrono::milliseconds (busyCapMs), allSettled);
            }
            else if (mode == MessageThread::working)
            {
                const auto end = Clock::now() + std::chrono::milliseconds (busyCapMs);

                for (;;)
                {
                    {
                        const std::lock_guard<std::mutex> lock (meeting.mutex);

                        if (allSettled())
                            break;
                    }

                    if (Clock::now() >= end)
                    {
                        capped = true;
                        break;
                    }

                    keepBusy (Busy::computing, 1);
                }
            }
            else
            {
                keepBusy (Busy::computing, longBusyMs);
            }

            runs.cappedBatches += capped ? 1 : 0;
        }

        TestHelpers::waitFor ([&] { return finished.load() == count; }, 600000);

        for (auto& thread : threads)
            thread.join();

        // Torn down here, on the message thread, with nothing left queued.
        for (auto& host : hosts)
        {
            runs.offline.push_back (std::move (host->offline));
            runs.slowestBuildMs = std::max (runs.slowestBuildMs, host->buildMs);
            host->processor.reset();
        }
    }

    return runs;
}

/** The calls of the sequences found to differ in the past, and those that
    fade in from silence when a preparation is carried out late. */
std::vector<std::vector<Call>> knownSequences()
{
    using C = Call;
    return {
        { C::prepare48k, C::gainUp },
        { C::prepare48k, C::loadState },
        { C::prepare44k, C::gainDown },
        { C::gainDown, C::prepare48k, C::gainUp, C::prepare48k },
        { C::prepare48k, C::release, C::prepare48k },
        { C::prepare48k, C::prepare44k, C::prepare48k },
        { C::prepare48k, C::release, C::prepare44k },
        { C::prepare44k, C::release, C::prepare48k },
        { C::prepare48k, C::release, C::prepare48k, C::release, C::prepare48k },
        { C::bypassOn, C::prepare48k, C::release, C::prepare48k, C::bypassOff },
    };
}
} // namespace

TEST (EQProcessorCallSequences, EveryHostCallSequenceRendersOfflineAsBesideAFreeMessageThread)
{
    const auto start = Clock::now();
    const auto sequences = enumerateSequences (300);

    // Sanitizer builds run every call many times slower: they check a
    // spread of the sequences for races, the plain build checks them all.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr size_t stride = 9;
#else
    constexpr size_t stride = 1;
#endif

    std::vector<const Sequence*> chosen;

    for (size_t i = 0; i < sequences.size(); i += stride)
        chosen.push_back (&sequences[i]);

    // A busy period lasts until its slowest host thread has made its calls,
    // and each preparation or release waits briefly for the busy message
    // thread: batches of sequences with as many of those as each other keep
    // the periods short.
    std::stable_sort (chosen.begin(), chosen.end(), [] (const Sequence* a, const Sequence* b)
    {
        return handOverCount (*a) < handOverCount (*b);
    });

    // The long busy period builds the instances inside it, so nothing can be
    // played before it: the known sequences, then long ones, one batch.
    std::vector<Sequence> longCase;

    for (const auto& calls : knownSequences())
        longCase.push_back ({ calls, false });

    for (size_t i = sequences.size() - 300; longCase.size() < (size_t) batchSize; ++i)
        if (! sequences[i].realtimeFirst)
            longCase.push_back (sequences[i]);

    std::vector<const Sequence*> longChosen;

    for (const auto& sequence : longCase)
        longChosen.push_back (&sequence);

    struct Difference
    {
        std::string sequence;
        MessageThread mode;
        float largest;
    };

    std::vector<Difference> differences;
    int capped = 0, runCount = 0;

    const auto compare = [&] (const std::vector<const Sequence*>& which, MessageThread mode, const Runs& free, const Runs& busy)
    {
        capped += busy.cappedBatches;
        runCount += (int) which.size();

        for (size_t i = 0; i < which.size(); ++i)
            if (! TestHelpers::sameBits (busy.offline[i], free.offline[i]))
                differences.push_back ({ which[i]->describe(), mode, TestHelpers::largestDifference (busy.offline[i], free.offline[i]) });
    };

    const auto free = runAll (chosen, MessageThread::free);
    compare (chosen, MessageThread::blocked, free, runAll (chosen, MessageThread::blocked));
    compare (chosen, MessageThread::working, free, runAll (chosen, MessageThread::working));
    const auto longFree = runAll (longChosen, MessageThread::free);
    const auto longBusy = runAll (longChosen, MessageThread::workingLong);
    compare (longChosen, MessageThread::workingLong, longFree, longBusy);

    // Every run renders something: the comparison is between real renders.
    int silentFree = 0;

    for (const auto& offline : free.offline)
        silentFree += offline.getMagnitude (0, offline.getNumSamples()) == 0.0f ? 1 : 0;

    std::cout << "[ figures  ] " << chosen.size() << " sequences beside a blocked and a working message thread, "
              << longChosen.size() << " beside one working for " << longBusyMs << " ms (built inside it, the slowest build "
              << longBusy.slowestBuildMs << " ms); " << runCount << " busy runs against free ones, "
              << differences.size() << " differ; " << capped << " busy periods ran to their cap; "
              << silentFree << " free runs silent throughout; " << millisecondsSince (start) / 1000.0 << " s\n";

    for (const auto& difference : differences)
        std::cout << "[ differs  ] " << describe (difference.mode) << ": " << difference.sequence
                  << " (largest difference " << difference.largest << ")\n";

    EXPECT_TRUE (differences.empty()) << differences.size() << " busy renders differ from their free ones (listed above)";
    EXPECT_LT (silentFree, (int) free.offline.size() / 2);
}
