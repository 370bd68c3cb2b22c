/*
 * Forwards stream calls to a borrowed target under one mutex, held for the whole forwarded call,
 * so detach cannot return while a call still uses the target.
 */
#include "controller/extended/ReceivingStream.h"

void ReceivingStream::attach (juce::OutputStream* target)
{
    std::lock_guard<std::mutex> guard (lock);
    current = target;
}

void ReceivingStream::detach()
{
    std::lock_guard<std::mutex> guard (lock);
    current = nullptr;
}

void ReceivingStream::flush()
{
    std::lock_guard<std::mutex> guard (lock);
    if (current != nullptr)
        current->flush();
}

bool ReceivingStream::setPosition (juce::int64 position)
{
    std::lock_guard<std::mutex> guard (lock);
    return current != nullptr && current->setPosition (position);
}

juce::int64 ReceivingStream::getPosition()
{
    std::lock_guard<std::mutex> guard (lock);
    // With nothing attached the position reads 0, while setPosition and write report failure.
    return current != nullptr ? current->getPosition() : 0;
}

bool ReceivingStream::write (const void* data, size_t size)
{
    std::lock_guard<std::mutex> guard (lock);
    return current != nullptr && current->write (data, size);
}
