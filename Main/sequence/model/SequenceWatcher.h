#pragma once

// What a sequence tells the window that shows it while a player reads it: the clip that plays now.
// Told on the render thread: a watcher posts the news on to its window, never handles it in place.

class ISequenceWatcher
{
public:
    // The clip playing changed: its main-track index (-1 none) and the part of it that plays
    // (1 the clip, 2 the transition in front of it; -1 none).
    virtual void PlayingClipChanged(int index, int part) = 0;

protected:
    ~ISequenceWatcher() = default;
};
