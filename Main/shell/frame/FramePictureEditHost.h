#pragma once

// Picture editing's questions answered by the options, the main frame and theApp: the remembered
// fix tool, crop ratio and save choice, the background-work check before a save, and the tree
// nodes and list place of a saved picture.

#include "Main/browser/edit/PictureEditHost.h"

class CMainFrame;

class CFramePictureEditHost final : public IPictureEditHost
{
public:
    explicit CFramePictureEditHost(CMainFrame* frame) : m_frame(frame) {}
    int FixIndex() const override;
    void SetFixIndex(int index) override;
    int CropSize() const override;
    void SetCropSize(int size) override;
    int FixType() const override;
    int FixDialogShown() const override;
    void SaveFixTypeChoice(int fixType, int dialogShown) override;
    int CheckBackgroundBusy() override;
    void RefreshFieldNodes(int field, MediaId media) override;
    void PlaceAfter(MediaId anchor, MediaId media) override;

private:
    CMainFrame* m_frame;
};
