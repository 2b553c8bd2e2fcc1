#pragma once

// The pages of the options sheet's general form (display and playback, video scenes and
// snapshots, the picture-fix save choice, automatic picture categories) and what every option
// page shares. The program-option pages edit the sheet's working copy of the options; while they
// have none they leave their controls as the template made them. UI thread only.

#include "Main/core/util/AppMessages.h"
#include "Platform/ui/dialogs/DialogControls.h"
#include "Platform/ui/dialogs/PropertySheet.h"

class COptions;

constexpr UINT IDD_GENERAL_OPTIONS = 1122;
constexpr UINT IDD_SCENE_OPTIONS = 1103;
constexpr UINT IDD_IMAGEFIX_OPTIONS = 3100;
constexpr UINT IDD_AUTO_TAG_TYPE = 1118;

// A check box that tells its parent whenever the mouse moves over it.
class CMoveButton : public CDialogControl
{
public:
    // Makes the template's control with this object (the dialog's control maker).
    BOOL CreateFromTemplate(const SDialogItem& item, const RECT& rect, CWnd* parent);

protected:
    void OnMouseMove(UINT flags, POINT point) override;
};

class COptionPage : public CPropertyPage
{
public:
    explicit COptionPage(UINT templateId) : CPropertyPage(templateId) {}
    // The working copy the page edits; not owned.
    void SetOptions(COptions* options) { m_options = options; }
    COptions* Options() const { return m_options; }

protected:
    // Ticks each box whose bit is set in the mask.
    void ShowBits(const UINT* boxes, const int* bits, int count, int mask);
    // The mask with the box's bit set or cleared by the box's state; the mask as it was when the
    // id is not one of the boxes.
    int ApplyBox(UINT id, const UINT* boxes, const int* bits, int count, int mask) const;

    COptions* m_options = nullptr;
};

// Display and playback: show hidden items, show every tag icon, continuous playback, playback
// with effects; a text describes the box under the mouse.
class CGeneralOptionPage : public COptionPage
{
public:
    CGeneralOptionPage();
    ~CGeneralOptionPage() override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnMouseMove(UINT flags, POINT point) override;

private:
    void ShowDescriptionOf(UINT id);

    CMoveButton m_boxes[4];
    int m_shown = 0;
};

// Video scenes (split automatically, every so many seconds) and snapshots (their size and folder).
class CSceneOptionPage : public COptionPage
{
public:
    CSceneOptionPage() : COptionPage(IDD_SCENE_OPTIONS) {}

protected:
    BOOL OnInitDialog() override;
    // Takes the typed snapshot folder when it exists.
    BOOL OnKillActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void EnableEdits();
};

// How fixed pictures are saved: overwritten, as a "_fixed" copy, or under a name asked for.
class CImagefixOptionPage : public COptionPage
{
public:
    CImagefixOptionPage() : COptionPage(IDD_IMAGEFIX_OPTIONS) {}

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// What picture indexing looks for (faces, sky, lawn, beach, flower, room): bits of the application
// options' SearchFaceOption, edited here and handed back by the sheet's OK; Cancel leaves them.
class CAutoTagTypeDlg : public CPropertyPage
{
public:
    CAutoTagTypeDlg();
    int Bits() const { return m_bits; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    int m_bits = 0;
};
