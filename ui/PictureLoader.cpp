/*
 * Each load cancels the one before, then gives the shared pool a job that reads the file and posts
 * a guarded delivery to the message thread. Two marks drop stale work: the atomic flag stops a job
 * that has not started, and the guard drops a delivery already posted.
 */
#include "ui/PictureLoader.h"

#include "platform/BoundedFileRead.h"
#include "platform/MessageThread.h"
#include "web/PictureDecoder.h"

#include <filesystem>

PictureLoader::~PictureLoader()
{
    cancel();
}

void PictureLoader::load (const juce::File& file, Callback onLoaded)
{
    cancel();

    delivery = std::make_unique<PostedCallGuard>();
    // Each load gets a fresh flag, so cancelling the old one cannot stop the new job.
    wanted = std::make_shared<std::atomic<bool>> (true);
    loading = true;

    // Written by the job before it posts the delivery, read by the delivery after it.
    auto picture = std::make_shared<juce::Image>();

    auto deliver = delivery->guarded ([this, picture, onLoaded = std::move (onLoaded)] {
        loading = false;
        onLoaded (*picture);
    });

    thread->pool.addJob ([file, picture, deliver = std::move (deliver), stillWanted = wanted] {
        if (! stillWanted->load())
            return;

        *picture = read (file);
        MessageThread::post (deliver);
    });
}

void PictureLoader::cancel()
{
    if (delivery != nullptr)
        delivery->cancel();

    if (wanted != nullptr)
        *wanted = false;

    loading = false;
}

juce::Image PictureLoader::read (const juce::File& file)
{
    // A pipe or a device would be read for ever.
    std::error_code error;

    if (! std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error))
        return {};

    const auto data = BoundedFileRead::read (file, maxFileBytes);
    return data.has_value() ? PictureDecoder::decode (data->getData(), data->getSize()) : juce::Image();
}
