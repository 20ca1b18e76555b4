#pragma once

#include "core/PostedCallGuard.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <memory>

/** Reads and decodes picture files away from the message thread, for one component.

    load() hands the file to a job on a thread that every loader shares (it lives while any
    loader does); the picture, or an invalid image when the file is no picture that can be
    used, comes back to the callback on the message thread. A later load, cancel() or the
    loader's end drops it: only the latest load's picture ever arrives, and never after the
    loader has gone. A job dropped before it starts does not run.

    Message thread only; the jobs run on the shared thread.
*/
class PictureLoader
{
public:
    using Callback = std::function<void (const juce::Image&)>;

    PictureLoader() = default;
    ~PictureLoader();

    void load (const juce::File& file, Callback onLoaded);

    /** Drops the load on its way, if any. */
    void cancel();

    /** Whether a load's picture is still on its way. */
    bool isLoading() const noexcept { return loading; }

    /** The picture of a local file, read and decoded now: an invalid one when the file is no
        regular file, is larger than maxFileBytes (checked before and while it is read) or
        holds no picture that PictureDecoder takes. Any thread. */
    static juce::Image read (const juce::File& file);

    static constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;

private:
    /** The one thread on which every loader's jobs run, one after the other. */
    struct SharedThread
    {
        juce::ThreadPool pool { 1 };
    };

    juce::SharedResourcePointer<SharedThread> thread;
    std::unique_ptr<PostedCallGuard> delivery;
    std::shared_ptr<std::atomic<bool>> wanted;
    bool loading = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PictureLoader)
};
