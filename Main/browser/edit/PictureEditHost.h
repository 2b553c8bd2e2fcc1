#pragma once

// What picture editing asks of the application: the remembered fix tool, crop ratio and save
// choice, whether background work forbids saving now, and the panes that follow a saved picture.
// The shell registers its implementation at start-up; until then (and in tests) the answers are
// kept in memory and the panes are left alone. UI thread only.

#include "Main/library/items/MediaItem.h"

class IPictureEditHost
{
public:
    // The option FixIndex (the tool fix mode opens with, 0-6) and CropSize (the crop radio, 0-7).
    virtual int FixIndex() const = 0;
    virtual void SetFixIndex(int index) = 0;
    virtual int CropSize() const = 0;
    virtual void SetCropSize(int size) = 0;
    // How a fixed picture is saved: 0 a "_fixed" copy, 1 over the file, 2 under a chosen name; and
    // whether the save dialog asks each time.
    virtual int FixType() const = 0;
    virtual int FixDialogShown() const = 0;
    virtual void SaveFixTypeChoice(int fixType, int dialogShown) = 0;
    // 1 (after telling the user) while a folder scan or picture indexing runs.
    virtual int CheckBackgroundBusy() { return 0; }
    // The tree nodes of the field follow the media's new value.
    virtual void RefreshFieldNodes(int field, MediaId media) { (void)field, (void)media; }
    // The new media stands right after the anchor in the current list.
    virtual void PlaceAfter(MediaId anchor, MediaId media) { (void)anchor, (void)media; }

protected:
    ~IPictureEditHost() = default;
};

// Null: the in-memory defaults.
void SetPictureEditHost(IPictureEditHost* host);
IPictureEditHost* PictureEditHost();
