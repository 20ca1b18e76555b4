#include "core/MessageThreadRelay.h"

/** The one timer of the process that runs raised relays. */
class MessageThreadRelay::Poller : private juce::Timer
{
public:
    Poller() { startTimer (pollIntervalMs); }
    ~Poller() override { stopTimer(); }

    void add (MessageThreadRelay* relay)
    {
        const juce::ScopedLock sl (lock);
        relays.add (relay);
    }

    void remove (MessageThreadRelay* relay)
    {
        const juce::ScopedLock sl (lock);
        relays.removeFirstMatchingValue (relay);
    }

private:
    void timerCallback() override
    {
        const juce::ScopedLock sl (lock);

        // A callback may delete relays, shifting the list; one skipped relay runs next tick.
        for (int i = 0; i < relays.size(); ++i)
            relays.getUnchecked (i)->runIfRaised();
    }

    juce::CriticalSection lock;
    juce::Array<MessageThreadRelay*> relays;
};

MessageThreadRelay::MessageThreadRelay (std::function<void()> callbackOnMessageThread)
    : callback (std::move (callbackOnMessageThread))
{
    poller->add (this);
}

MessageThreadRelay::~MessageThreadRelay()
{
    poller->remove (this);
}

void MessageThreadRelay::runIfRaised()
{
    if (raised.exchange (false, std::memory_order_acq_rel) && callback != nullptr)
        callback();
}
