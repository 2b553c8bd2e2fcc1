#pragma once

// What the media tree asks of the pane that lays the calendar over the tree's place: the tree's
// calendar commands open, close and size it there. The left pane implements it. UI thread only.

class ICalendarPlace
{
public:
    // 1 while a calendar covers the tree.
    virtual int IsCalendarShown() const = 0;
    // The calendar in year (103) or month (104) mode, over the media's date (-1 the current node's).
    virtual void ShowCalendar(int mode, int media) = 0;
    virtual void CloseCalendar() = 0;
    // The first visible media of the current node while a calendar shows; -1 otherwise.
    virtual int GetCalendarStartMedia() const = 0;
    // The month calendar widens a pane of its design width; the tree's normal view narrows it back.
    virtual int IsAtDesignWidth() const = 0;
    virtual int IsCalendarWidened() const = 0;
    virtual void WidenForMonthCalendar() = 0;
    virtual void NarrowToDesignWidth() = 0;

protected:
    ~ICalendarPlace() = default;
};
