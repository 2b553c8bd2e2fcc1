/*
 * Composes a menu picture from a backdrop, storyboard thumbnails and two text lines, previews it
 * and saves it as a JPEG file. The constructor loads the stored settings and OnInitDialog fills
 * the controls and makes the first picture. After that each change of background, mode, font or
 * text first updates the members and then calls Compose, which draws from the members and not from
 * the controls. Typing only sets m_textChanged, which the timer or OnOK turns into new text and a
 * new picture. OnOK runs the burning dialog over the finished picture and keeps its answers for
 * the caller.
 */
#include "Main/sequence/export/AuthorDlg.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/resources/AppResources.h"
#include "Main/effects/captions/EffectRenderer.h"
#include "Main/movie/output/MovieFormats.h"
#include "Main/sequence/export/BurningDlg.h"
#include "Main/sequence/export/ClipThumbnails.h"
#include "Main/sequence/model/MediaSequence.h"
#include "Main/ui/controls/GraphPicture.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/base/LanguageTexts.h"
#include "Platform/base/Profile.h"
#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/dialogs/FileDialog.h"
#include "Platform/ui/dialogs/FontChooser.h"

#include <cstring>

namespace {

constexpr UINT kBackgroundEdit = 4310;
constexpr UINT kPreviewFrame = 4311;
constexpr UINT kBrowse = 4213;
constexpr UINT kHeaderEdit = 4314;
constexpr UINT kFooterEdit = 4315;
constexpr UINT kHeaderFont = 4316;
constexpr UINT kFooterFont = 4318;
constexpr UINT kModeCombo = 4322;
constexpr UINT kBack = 4327;

constexpr unsigned kHeaderDefaultText = 18900;
constexpr unsigned kFooterDefaultText = 18901;
constexpr unsigned kStretchText = 18902;
constexpr unsigned kFitText = 18903;
constexpr unsigned kBrowseTitleText = 18904;
constexpr unsigned kPicturesText = 18905;

constexpr UINT_PTR kTextTimer = 200;
constexpr UINT kTextPeriodMs = 100;
constexpr int kLineLimit = 80;
constexpr int kThumbWidth = 100;
constexpr int kThumbHeight = 75;
constexpr int kMaxThumbnails = 3;
constexpr int kJpegQuality = 90;
// Logical font heights are screen pixels; captions are sized in points.
constexpr int kPixelsPerInch = 96;
constexpr int kHeaderEffect = 7;
constexpr int kFooterEffect = 8;
constexpr char kSection[] = "BurningSetting";

// At most `limit` characters of UTF-8 text, never cutting one in two.
std::string CutToCharacters(const std::string& text, int limit)
{
    // Counts the bytes that start a character, as UTF-8 continuation bytes have the form 10xxxxxx,
    // and cuts in front of the first one past the limit. With limit 2, the bytes 61 C3 A9 62 count
    // 61 and C3, skip A9 and stop at 62, so three bytes stay.
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit)
            return text.substr(0, i);
    }
    return text;
}

// A negative lfHeight gives the character height in pixels, which DrawLine turns into points: 26
// pixels become 72 * 26 / 96 = 19.5.
LOGFONT StartFont()
{
    LOGFONT font{};
    font.lfHeight = -26;
    font.lfWeight = 400;
    font.lfCharSet = 1;
    std::strcpy(font.lfFaceName, "Arial");
    return font;
}

// Swaps red and blue, since a COLORREF keeps red in its lowest byte: pure red 0x0000FF becomes
// 0xFF0000.
std::uint32_t RgbOf(COLORREF colour)
{
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

} // namespace

CAuthorDlg::CAuthorDlg(CWnd* parent, CMediaSequence* sequence, CDiscRecorder& recorder, eMpegPreset disc,
                       eTvSystem tvSystem)
    : CBaseDialog(IDD_AUTHOR, parent)
    , m_sequence(sequence)
    , m_recorder(recorder)
    , m_discType(disc)
    , m_tvSystem(tvSystem)
    , m_settingsPath(AppResources().GetDataFolder() + "/SBProjSetting.cfg")
    , m_preview(std::make_unique<CGraphPicture>())
    , m_renderer(std::make_unique<CEffectRenderer>())
    , m_headerFont(StartFont())
    , m_footerFont(StartFont())
{
    BindControl(kModeCombo, &m_modeCombo);
    // The preview is created in place of the template's frame item, 2 pixels inside it on each
    // side and under the same id.
    BindControl(kPreviewFrame, [this](const SDialogItem& item, const RECT& rect) {
        const RECT inner{rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2};
        return m_preview->Create("", item.style | WS_CHILD | WS_VISIBLE, inner, this, item.id);
    });
    GetPrivateProfileString(kSection, "BackgroundImage", "", m_background, m_settingsPath.c_str());
    // A remembered picture that is gone is forgotten, and the destructor then stores the empty
    // path unless the user picks another.
    if (!m_background.empty() && !PathExists(m_background.c_str()))
        m_background.clear();
    GetPrivateProfileString(kSection, "HeaderText", UiText(kHeaderDefaultText).c_str(), m_header, m_settingsPath.c_str());
    GetPrivateProfileString(kSection, "FooterText", UiText(kFooterDefaultText).c_str(), m_footer, m_settingsPath.c_str());
    // The settings file may hold longer lines than the edit fields accept, so the stored text gets
    // the same limit.
    m_header = CutToCharacters(m_header, kLineLimit);
    m_footer = CutToCharacters(m_footer, kLineLimit);
    // A private name no other program can take or point elsewhere.
    std::string path;
    // On failure m_menuPath stays empty, which Compose and the destructor take as having no file
    // to write or delete.
    if (CreateUniqueFile(GetProcessTempFolder().c_str(), "menu", ".jpg", &path))
        m_menuPath = path;
}

CAuthorDlg::~CAuthorDlg()
{
    // Written however the dialog ended, so a cancelled dialog keeps its background and lines too.
    // Mode, fonts and colours are not stored and start from their defaults each time.
    WritePrivateProfileString(kSection, "BackgroundImage", m_background.c_str(), m_settingsPath.c_str());
    WritePrivateProfileString(kSection, "HeaderText", m_header.c_str(), m_settingsPath.c_str());
    WritePrivateProfileString(kSection, "FooterText", m_footer.c_str(), m_settingsPath.c_str());
    if (!m_menuPath.empty())
        DeleteFileAt(m_menuPath.c_str());
}

SIZE CAuthorDlg::MenuSize(eMpegPreset disc, eTvSystem tvSystem)
{
    MediaFormat format;
    if (!MovieFormatOf(disc, tvSystem == eTvPal ? eTvPal : eTvNtsc, &format))
        return SIZE{352, 240};
    return SIZE{format.width, format.height};
}

int CAuthorDlg::ThumbnailX(int width, int count, int i)
{
    if (count <= 0)
        return 0;
    // Splits the width into equal columns and centres a thumbnail in each; the step 2 * (margin +
    // 50) is one column. For 352 and 3 thumbnails a column is 117, the margin 8, and x is 8, 124
    // and 240. Columns under 100 pixels give a negative margin and overlapping thumbnails.
    const int margin = (width / count - kThumbWidth) / 2;
    return margin + i * 2 * (margin + kThumbWidth / 2);
}

BOOL CAuthorDlg::OnInitDialog()
{
    const BOOL result = CBaseDialog::OnInitDialog();
    // The order of these two entries matters: OnCommand stores the combo index directly as
    // m_backgroundMode.
    m_modeCombo.AddString(UiText(kStretchText).c_str());
    m_modeCombo.AddString(UiText(kFitText).c_str());
    m_modeCombo.SetCurSel(m_backgroundMode);
    m_preview->SetBackColor(RgbOf(BackColor()));
    SetDlgItemText(kBackgroundEdit, m_background.c_str());
    for (UINT id : {kHeaderEdit, kFooterEdit})
        if (CWnd* edit = GetDlgItem(id))
            edit->SendMessage(EM_LIMITTEXT, kLineLimit, 0);
    SetDlgItemText(kHeaderEdit, m_header.c_str());
    SetDlgItemText(kFooterEdit, m_footer.c_str());
    if (m_sequence)
        MakeClipThumbnails(*m_sequence, m_thumbnails, kMaxThumbnails, kThumbWidth, kThumbHeight);
    // Filling the edit fields can raise EN_CHANGE, which would make the first timer tick compose
    // the same picture again.
    m_textChanged = false;
    Compose();
    SetTimer(kTextTimer, kTextPeriodMs);
    return result;
}

void CAuthorDlg::OnDestroy()
{
    KillTimer(kTextTimer);
    CBaseDialog::OnDestroy();
}

std::string CAuthorDlg::FieldText(UINT id) const
{
    return CutToCharacters(GetDlgItemText(id), kLineLimit);
}

void CAuthorDlg::DrawLine(CImageBase* picture, const std::string& text, const LOGFONT& font, COLORREF colour,
                          int effect)
{
    if (text.empty())
        return;
    // Header and footer share one renderer, so each call sets every property it depends on again
    // before Apply.
    CEffectRenderer& r = *m_renderer;
    r.SetEffect(effect);
    r.SetText(text.c_str(), 0);
    CFontFamily family(font.lfFaceName[0] ? font.lfFaceName : "Arial");
    r.SetFontFamily(&family);
    // The style is a set of bits: 1 bold (weight 700 and up), 2 italic, 4 underlined, 8 struck
    // out. A bold underlined font gives 5.
    const int style = (font.lfWeight >= 700 ? 1 : 0) | (font.lfItalic ? 2 : 0) | (font.lfUnderline ? 4 : 0) |
                      (font.lfStrikeOut ? 8 : 0);
    r.SetFontStyle(style);
    // Font heights may carry either sign, but the size in points must be positive.
    const int pixels = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
    r.SetFontSize(72.0f * static_cast<float>(pixels) / kPixelsPerInch);
    r.SetTextColor(RgbOf(colour));
    r.ResetTextImages();
    r.Apply(picture, 0, 1);
}

std::unique_ptr<CImageBase> CAuthorDlg::MakeBackdrop(int w, int h) const
{
    auto picture = std::make_unique<CRasterImage>(w, h, 32);
    if (!picture->pixels)
        return nullptr;
    // The colour goes on first: it shows around a fitted picture, and alone when there is no
    // picture.
    FillImageRect(picture.get(), 0, 0, w, h, m_backColour);
    if (!m_background.empty() && PathExists(m_background.c_str())) {
        if (m_backgroundMode == 1) {
            std::unique_ptr<CImageBase> loaded;
            // A picture that fails to load in this mode leaves the plain colour instead of ending
            // the composition.
            try {
                loaded = LoadImageFile(m_background.c_str(), w, h, 0, 32, 1);
            } catch (...) {
                loaded.reset();
            }
            if (loaded && loaded->width > 0 && loaded->height > 0) {
                // Centres the loaded picture: 200 x 150 on a 352 x 240 menu starts at x 76, y 45.
                const int x = (w - loaded->width) / 2, y = (h - loaded->height) / 2;
                DrawImageFitted(picture.get(), loaded.get(), RECT{x, y, x + loaded->width, y + loaded->height}, -1,
                                false);
            }
        } else {
            LoadImageFileInto(m_background.c_str(), picture.get(), 0, 0, -1, 1);
        }
    }
    return picture;
}

void CAuthorDlg::Compose()
{
    const SIZE size = MenuSize(m_discType, m_tvSystem);
    const int w = size.cx, h = size.cy;
    // The key lists every value MakeBackdrop works from. A new input there must be added here too,
    // or a change of it would keep showing the old backdrop.
    const std::string key = std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(m_backColour) + " " +
                            std::to_string(m_backgroundMode) + " " + m_background;
    if (!m_backdrop || key != m_backdropKey) {
        m_backdrop = MakeBackdrop(w, h);
        // A failed backdrop leaves an empty key, and the next composition tries again.
        m_backdropKey = m_backdrop ? key : std::string();
    }
    // Draws on a copy, because the thumbnails and lines would otherwise stay in the cached
    // backdrop. If no copy can be had, the last picture, its file and the preview stay as they
    // were.
    std::unique_ptr<CImageBase> picture = m_backdrop ? CloneImage(m_backdrop.get()) : nullptr;
    if (!picture)
        return;
    const int count = static_cast<int>(m_thumbnails.size());
    for (int i = 0; i < count; ++i) {
        const int x = ThumbnailX(w, count, i), y = (h - kThumbHeight) / 2;
        DrawImageFitted(picture.get(), m_thumbnails[static_cast<std::size_t>(i)].get(),
                        RECT{x, y, x + kThumbWidth, y + kThumbHeight}, -1, false);
    }
    // The lines are drawn after the thumbnails and so lie over them where they meet.
    DrawLine(picture.get(), m_header, m_headerFont, m_headerColour, kHeaderEffect);
    DrawLine(picture.get(), m_footer, m_footerFont, m_footerColour, kFooterEffect);
    ++m_compositions;
    // Without a file name the picture is still composed and previewed, just not saved.
    if (!m_menuPath.empty()) {
        DeleteFileAt(m_menuPath.c_str());
        SaveJpeg(picture.get(), m_menuPath.c_str(), kJpegQuality);
    }
    m_composed = std::move(picture);
    if (m_preview->GetSafeHwnd()) {
        // The preview gets a picture of its own, as release() gives up ownership here while
        // m_composed must stay with the dialog.
        std::unique_ptr<CImageBase> shown = ScaleImageToFit(m_composed.get(), w, h, false);
        if (shown) {
            m_preview->SetPicture(shown.release(), 1);
            m_preview->Invalidate();
        }
    }
}

void CAuthorDlg::Browse()
{
    const std::string filter = UiText(kPicturesText) + "|*.jpg;*.jpeg;*.tif;*.tiff;*.bmp;*.gif||";
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter.c_str(), this);
    dialog.m_ofn.title = UiText(kBrowseTitleText);
    if (!m_background.empty()) {
        // Opens the file dialog in the current picture's folder: "/pics/a.jpg" starts in "/pics".
        const auto slash = m_background.rfind('/');
        if (slash != std::string::npos)
            dialog.m_ofn.initialDir = m_background.substr(0, slash);
    }
    if (dialog.DoModal() != IDOK || dialog.GetPathName().empty())
        return;
    m_background = dialog.GetPathName();
    SetDlgItemText(kBackgroundEdit, m_background.c_str());
    Compose();
}

void CAuthorDlg::ChooseFont(LOGFONT* font, COLORREF* colour)
{
    // The chooser works on a copy, so cancelling leaves both font and colour untouched.
    LOGFONT chosen = *font;
    CHOOSEFONTA request;
    request.hwndOwner = GetSafeHwnd();
    request.lpLogFont = &chosen;
    request.rgbColors = *colour;
    request.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS | CF_FORCEFONTEXIST;
    if (!ChooseFontA(&request))
        return;
    *font = chosen;
    *colour = request.rgbColors;
    Compose();
}

BOOL CAuthorDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if ((id == kHeaderEdit || id == kFooterEdit) && code == EN_CHANGE) {
        m_textChanged = true;
        return TRUE;
    }
    if (id == kModeCombo && code == CBN_SELCHANGE) {
        const int chosen = m_modeCombo.GetCurSel();
        // Without a selection the index is negative, and the mode stays as it is.
        if (chosen == 0 || chosen == 1) {
            m_backgroundMode = chosen;
            Compose();
        }
        return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case kBrowse: Browse(); return TRUE;
        case kHeaderFont: ChooseFont(&m_headerFont, &m_headerColour); return TRUE;
        case kFooterFont: ChooseFont(&m_footerFont, &m_footerColour); return TRUE;
        case kBack: EndDialog(kDialogBack); return TRUE;
        default: break;
        }
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CAuthorDlg::OnTimer(UINT_PTR id)
{
    if (id != kTextTimer) {
        CBaseDialog::OnTimer(id);
        return;
    }
    // A burst of typing composes once, within a period of its last key.
    if (!m_textChanged)
        return;
    m_textChanged = false;
    m_header = FieldText(kHeaderEdit);
    m_footer = FieldText(kFooterEdit);
    Compose();
}

void CAuthorDlg::OnOK()
{
    // Reads the fields directly, since the last keys may not have met a timer tick yet; the menu
    // file must hold the final text before burning starts.
    const std::string header = FieldText(kHeaderEdit), footer = FieldText(kFooterEdit);
    if (m_textChanged || header != m_header || footer != m_footer) {
        m_textChanged = false;
        m_header = header;
        m_footer = footer;
        Compose();
    }
    ShowWindow(SW_HIDE);
    int answer;
    {
        CBurningDlg burning(this, m_recorder);
        answer = burning.DoModal();
        // An OK that the burning dialog did not confirm counts as a cancel.
        if (answer == IDOK && !burning.Confirmed())
            answer = IDCANCEL;
        // The answers are copied while the burning dialog still exists; it is gone at the end of
        // this block, before this dialog shows again or ends.
        m_confirmed = answer == IDOK;
        m_driveIndex = burning.DriveIndex();
        m_volumeName = burning.VolumeName();
    }
    // Back from burning returns to this dialog with its state intact, and a later OK overwrites
    // the answers. Any other result closes both.
    if (answer == kDialogBack) {
        ShowWindow(SW_SHOW);
        return;
    }
    EndDialog(answer == IDOK ? IDOK : IDCANCEL);
}
