#pragma once

// The authoring dialog (template 4300 of the language module): the menu picture a Video CD shows
// before its movie. A background colour or picture (stretched to the picture, or fitted inside it
// unenlarged), up to three thumbnails of the storyboard's first clips side by side, and a header
// and a footer line in fonts and colours of the user's choice, composed at the disc's picture size
// and saved as a JPEG file in the private temporary folder. Typing recomposes at most every 100
// ms. OK goes on to the burning dialog; Back returns to the export dialog. The background and the
// two lines are kept in SBProjSetting.cfg. UI thread only.

#include "Main/media/readers/VideoStandards.h"
#include "Main/ui/dialogs/BaseDialog.h"
#include "Platform/ui/controls/ComboBox.h"
#include "Platform/ui/drawing/GdiTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDiscRecorder;
class CEffectRenderer;
class CGraphPicture;
class CImageBase;
class CMediaSequence;

constexpr UINT IDD_AUTHOR = 4300;

class CAuthorDlg : public CBaseDialog
{
public:
    // The disc preset and TV system (MovieFormats.h) give the picture's size; the sequence (may be
    // null) gives the thumbnails.
    CAuthorDlg(CWnd* parent, CMediaSequence* sequence, CDiscRecorder& recorder, eMpegPreset disc, eTvSystem tvSystem);
    ~CAuthorDlg() override;

    // The menu picture's size: the disc's picture size in that TV system (NTSC unless PAL); 352 x
    // 240 for a preset no disc takes.
    static SIZE MenuSize(eMpegPreset disc, eTvSystem tvSystem);
    // Where thumbnail i of n (100 pixels wide) stands on a picture of that width.
    static int ThumbnailX(int width, int count, int i);

    // After IDOK: what the burning dialog confirmed.
    bool Confirmed() const { return m_confirmed; }
    int DriveIndex() const { return m_driveIndex; }
    const std::string& VolumeName() const { return m_volumeName; }
    // The JPEG file of the last composition (deleted with the dialog); empty before the first.
    const std::string& MenuPicturePath() const { return m_menuPath; }
    // The last composed picture, and how many compositions there were.
    CImageBase* Composed() const { return m_composed.get(); }
    int CompositionCount() const { return m_compositions; }
    int ThumbnailCount() const { return static_cast<int>(m_thumbnails.size()); }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;

private:
    void Compose();
    std::unique_ptr<CImageBase> MakeBackdrop(int w, int h) const;
    void DrawLine(CImageBase* picture, const std::string& text, const LOGFONT& font, COLORREF colour, int effect);
    void Browse();
    void ChooseFont(LOGFONT* font, COLORREF* colour);
    std::string FieldText(UINT id) const;

    CMediaSequence* m_sequence;
    CDiscRecorder& m_recorder;
    eMpegPreset m_discType;
    eTvSystem m_tvSystem;
    std::string m_settingsPath;
    CComboBox m_modeCombo;
    std::unique_ptr<CGraphPicture> m_preview;
    std::unique_ptr<CImageBase> m_composed;
    // The background colour and picture at the menu's size, and what it was made from: typing
    // recomposes the lines without reading the picture file again.
    std::unique_ptr<CImageBase> m_backdrop;
    std::string m_backdropKey;
    std::vector<std::unique_ptr<CImageBase>> m_thumbnails;
    std::unique_ptr<CEffectRenderer> m_renderer;
    LOGFONT m_headerFont{};
    LOGFONT m_footerFont{};
    COLORREF m_headerColour = 0xFFFFFF;
    COLORREF m_footerColour = 0xFFFFFF;
    // 0 the background picture stretched to the menu, 1 fitted inside it unenlarged.
    int m_backgroundMode = 1;
    std::uint32_t m_backColour = 0x000000;
    std::string m_background;
    std::string m_header;
    std::string m_footer;
    bool m_textChanged = false;
    int m_compositions = 0;
    std::string m_menuPath;
    bool m_confirmed = false;
    int m_driveIndex = 0;
    std::string m_volumeName;
};
