#include "Main/publish/web/WebSettingsPane.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/display/TextDrawing.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/resources/AppResources.h"
#include "Main/pages/AlbumTemplate.h"
#include "Main/core/util/AppMessages.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/AlbumTemplateSet.h"
#include "Main/mediafiles/IconSet.h"
#include "Main/mediafiles/PictureFiles.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphCombo.h"
#include "Main/ui/controls/GraphEdit.h"
#include "Main/ui/controls/GraphList.h"
#include "Main/ui/controls/GraphSpinEdit.h"
#include "Platform/base/Folders.h"
#include "Platform/ui/dialogs/ColorChooser.h"
#include "Platform/ui/dialogs/FolderChooser.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>

namespace {

constexpr int kFolderEdit = 2;
constexpr int kQualityEdit = 3;
constexpr int kTitleEdit = 6;
constexpr int kTextColourButton = 7;
constexpr int kBackColourButton = 8;
constexpr int kTitleColourButton = 9;
constexpr int kSpeedCombo = 10;
constexpr int kThemeList = 11;
constexpr int kMostTemplates = 64;
constexpr int kFolderButton = 101;
constexpr int kFieldsButton = 102;
constexpr int kTemplateButton = 103;
constexpr UINT_PTR kEstimateTimer = 100;

const SkinControlDesc kWebControls[] = {
    {"Web", eLayoutGroup, 0, 0},
    {"Folder", eLayoutButton, kFolderButton, 0},
    {"Fields", eLayoutButton, kFieldsButton, 0},
    {"Template", eLayoutButton, kTemplateButton, 0},
    {"LayoutListRect", eLayoutRect, 0, 0},
    {"RECT_Title", eLayoutRect, 0, 0},
    {"RECT_quality", eLayoutRect, 0, 0},
    {"RECT_TextColor", eLayoutRect, 0, 0},
    {"RECT_bgColor", eLayoutRect, 0, 0},
    {"RECT_TitleColor", eLayoutRect, 0, 0},
    {"RECT_folder", eLayoutRect, 0, 0},
    {"RECT_TimeType", eLayoutRect, 0, 0},
    {"RECT_FileSize", eLayoutRect, 0, 0},
    {"RECT_Time", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};
// The layout's buttons, which need pictures on the pages.
const char* const kLayoutButtons[] = {"Folder", "Fields", "Template"};

constexpr COLORREF kPaneColour = RGB(226, 231, 237);
constexpr COLORREF kInk = RGB(59, 104, 153);
constexpr int kLabelHeight = 18;
constexpr int kColourButtonWidth = 150;

constexpr unsigned kSizeText = 11081;
constexpr unsigned kTimeText = 11082;
constexpr unsigned kFolderTitle = 14104;

// The connection speeds: hundredths of a kilobyte a second.
struct SSpeed
{
    unsigned text;
    int value;
};
const SSpeed kSpeeds[] = {{11086, 533}, {11087, 3840}, {11088, 7680}, {11089, 15360}};

// The titles drawn above the layout's rectangles.
struct SLabel
{
    unsigned text;
    const char* rect;
};
const SLabel kLabels[] = {{17900, "LayoutListRect"}, {17901, "RECT_Title"}, {17902, "RECT_quality"},
                          {17906, "RECT_folder"}, {17909, "RECT_TimeType"}};
const char* const kColourRects[] = {"RECT_TextColor", "RECT_bgColor", "RECT_TitleColor"};

COLORREF ToColorRef(std::uint32_t rgb) { return RGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255); }
std::uint32_t FromColorRef(COLORREF c) { return (c & 255) << 16 | ((c >> 8) & 255) << 8 | ((c >> 16) & 255); }

// The quality count tells the pane each new value.
class CQualitySpin : public CGraphSpinEdit
{
public:
    CQualitySpin(COLORREF text, COLORREF back, const LOGFONT& font, std::function<void()> changed)
        : CGraphSpinEdit(text, back, font), m_changed(std::move(changed))
    {
    }

protected:
    void OnValueChanged() override
    {
        if (m_changed)
            m_changed();
    }

private:
    std::function<void()> m_changed;
};

} // namespace

CWebSettingsPane::CWebSettingsPane() : CGraphPanel("WebSettings", kWebControls)
{
    for (std::uint32_t& c : m_customColours)
        c = RGB(255, 255, 255);
}

CWebSettingsPane::~CWebSettingsPane() = default;

BOOL CWebSettingsPane::Create(CWnd* parent, const RECT& rect)
{
    return CGraphPanel::Create(parent, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, &rect);
}

bool CWebSettingsPane::Place(const char* name, RECT* r) const { return layout.GetRect(name, r) != 0; }

void CWebSettingsPane::LoadThemes()
{
    // The display names come from the "Theme" icon set, the rows past it from the album set.
    std::vector<std::string> iconNames;
    if (auto icons = LoadIconSet("Theme", false))
        for (int i = 0; i < icons->usedCount; ++i)
            if (const CPictureEntry* entry = icons->At(i))
                iconNames.push_back(entry->name);
    m_iconCount = static_cast<int>(iconNames.size());
    std::vector<int> widths;
    CAlbumTemplateSet* set = g_mediaLibrary ? g_mediaLibrary->GetAlbumTemplates() : nullptr;
    // The standard button places are measured on the templates' widths: the library's set, or
    // the program's own templates while the data folder has none yet.
    const std::string seed = AppResources().LocalizedPath("Config", nullptr) + "/VuzaRud.cfg";
    const int known = set ? set->GetCount() : 0;
    for (int i = 0; i < kMostTemplates; ++i) {
        const CAlbumTemplate* t = i < known ? set->GetAt(i) : nullptr;
        int width = t ? t->width : 0;
        if (width <= 0) {
            CAlbumTemplate own;
            width = own.Read(seed.c_str(), i) ? own.width : 0;
        }
        if (width <= 0 && i >= known)
            break;
        widths.push_back(width);
    }
    const std::string web = GetProgramFolder() + "/WebTemplate";
    int previousWidth = 0, nextWidth = 0;
    for (auto [name, width] : {std::pair{"previous.jpg", &previousWidth}, std::pair{"next.jpg", &nextWidth}}) {
        std::unique_ptr<CImageBase> picture = LoadImageFile((web + "/style_thumb/Common/" + name).c_str(), -1, -1, 0, 32, 0);
        *width = picture ? picture->width : 0;
    }
    // A row's index is its template's: the user's templates follow the themes' rows, whatever
    // the number of pictures the "Theme" icon set holds.
    const std::size_t themeRows = LoadWebThemes(web + "/Theme.cfg", iconNames, {}, widths, previousWidth, nextWidth).size();
    std::vector<std::string> users;
    if (set)
        for (int i = static_cast<int>(themeRows); i < set->GetCount(); ++i)
            users.push_back(set->GetAt(i) ? ReadUserTemplateName(set->GetPath().c_str(), i) : std::string());
    m_themes = LoadWebThemes(web + "/Theme.cfg", iconNames, users, widths, previousWidth, nextWidth);
}

int CWebSettingsPane::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    m_mainCfg = AppResources().DataPath("Main.cfg");
    m_settings = ReadWebSettings(m_mainCfg, DefaultWebOutputFolder());
    LoadThemes();
    // Without the theme list there is no web album to make.
    if (m_themes.empty())
        return -1;
    RECT listRect{}, titleRect{}, qualityRect{}, folderRect{}, speedRect{};
    if (!Place("LayoutListRect", &listRect) || !Place("RECT_Title", &titleRect) || !Place("RECT_quality", &qualityRect) ||
        !Place("RECT_folder", &folderRect) || !Place("RECT_TimeType", &speedRect) || !Place("RECT_FileSize", &m_sizeRect) ||
        !Place("RECT_Time", &m_timeRect))
        return -1;
    for (std::size_t i = 0; i < std::size(kColourRects); ++i)
        if (!Place(kColourRects[i], &m_colourRects[i]))
            return -1;
    LOGFONT font{};
    InitLogFont(&font, -11, 0, 0, 0, 0, 6, 0, nullptr);

    m_list = std::make_unique<CGraphList>();
    if (!m_list->Create(0x50304801, listRect, this, kThemeList))
        return -1;
    m_list->InsertColumn("LAYOUT", 0, listRect.right - listRect.left - 18);
    for (std::size_t i = 0; i < m_themes.size(); ++i)
        m_list->SetCellText(static_cast<int>(i), 0, m_themes[i].defaultAlbumName.c_str(), nullptr);

    m_title = std::make_unique<CGraphEdit>();
    m_title->Create(WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, titleRect, this, kTitleEdit);
    m_title->SetLimitText(100);
    m_title->SetFont(font);

    // Each step waits a second before the estimate follows.
    m_quality = std::make_unique<CQualitySpin>(kInk, RGB(241, 244, 246), font, [this] { SetTimer(kEstimateTimer, 1000); });
    m_quality->Create(this, qualityRect, WS_CHILD | WS_VISIBLE, kQualityEdit, AppResources().GetUIFolder().c_str());
    m_quality->LimitText(3);
    m_quality->SetRange(1, 100);
    m_quality->SetValue(m_settings.quality);

    auto button = [&](int id, unsigned text, const RECT& r) {
        auto b = std::make_unique<CGraphTextButton>(id);
        b->Create(UiText(text).c_str(), WS_CHILD | WS_VISIBLE, r, this, static_cast<UINT>(id));
        m_buttons.push_back(std::move(b));
    };
    for (int id : {kTextColourButton, kBackColourButton, kTitleColourButton}) {
        const RECT& place = m_colourRects[id - kTextColourButton];
        button(id, 17903 + static_cast<unsigned>(id - kTextColourButton),
               RECT{place.left, place.top, std::min<int>(place.left + kColourButtonWidth, place.right), place.bottom});
    }

    m_folder = std::make_unique<CGraphEdit>();
    m_folder->Create(WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_READONLY, folderRect, this, kFolderEdit);
    m_folder->SetFont(font);
    m_folder->SetText(m_settings.outputPath.c_str());

    m_speed = std::make_unique<CGraphCombo>();
    // The drop list hangs below the rectangle.
    m_speed->Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST,
                    RECT{speedRect.left, speedRect.top, speedRect.right, speedRect.bottom + 90}, this, kSpeedCombo);
    for (const SSpeed& speed : kSpeeds)
        m_speed->SetItemValue(m_speed->AddItem(nullptr, UiText(speed.text).c_str()), speed.value);
    m_speed->SetCurSel(0);

    const int current = currentTemplate ? currentTemplate() : 0;
    m_row = current >= 0 && current < static_cast<int>(m_themes.size()) ? current : 0;
    m_list->SelectItem(m_row);
    ApplyDefaultTitle(m_row);
    UpdateEnabled();
    UpdateEstimate();
    return 0;
}

void CWebSettingsPane::OnDestroy()
{
    KillTimer(kEstimateTimer);
    if (m_quality)
        m_settings.quality = m_quality->GetValue();
    WriteWebSettings(m_mainCfg, m_settings);
    CWnd::OnDestroy();
}

const CWebTheme* CWebSettingsPane::GetCurrentTheme() const
{
    const int index = currentTemplate ? currentTemplate() : m_row;
    return index >= 0 && index < static_cast<int>(m_themes.size()) ? &m_themes[static_cast<std::size_t>(index)] : nullptr;
}

int CWebSettingsPane::IsUserTemplate() const
{
    const int index = currentTemplate ? currentTemplate() : m_row;
    return index >= m_iconCount ? 1 : 0;
}

std::string CWebSettingsPane::GetTitle() const { return m_title ? m_title->GetText() : std::string(); }

void CWebSettingsPane::ApplyDefaultTitle(int row)
{
    if (!m_title || row < 0 || row >= static_cast<int>(m_themes.size()))
        return;
    const CWebTheme& theme = m_themes[static_cast<std::size_t>(row)];
    m_title->SetText(theme.hasDefTitle ? theme.defaultAlbumName.c_str() : "");
}

void CWebSettingsPane::ChooseRow(int row)
{
    if (row < 0 || row >= static_cast<int>(m_themes.size()))
        return;
    const int current = currentTemplate ? currentTemplate() : m_row;
    m_row = row;
    if (m_list)
        m_list->SelectItem(row);
    if (hasItems && hasItems() && row != current) {
        ApplyDefaultTitle(row);
        CWaitCursor wait;
        if (onThemeChosen)
            onThemeChosen(row);
        if (onTitle)
            onTitle(GetTitle());
        UpdateEstimate();
    }
}

void CWebSettingsPane::UpdateEnabled()
{
    const BOOL items = hasItems && hasItems() ? TRUE : FALSE;
    for (auto& b : m_buttons)
        b->EnableWindow(items);
    for (const char* name : kLayoutButtons)
        if (CGraphButton* b = layout.FindControl(name))
            b->Enable(items, 1);
    if (m_quality)
        m_quality->EnableWindow(items);
}

void CWebSettingsPane::UpdateEstimate()
{
    int w = 0, h = 0;
    if (templateSize)
        templateSize(&w, &h);
    const CWebTheme* theme = GetCurrentTheme();
    CWebTheme pages;
    if (!theme)
        theme = &pages;
    WebAlbumImageSize(*theme, w, h, &w, &h);
    const int quality = m_quality ? m_quality->GetValue() : m_settings.quality;
    m_bytes = 0;
    int pictures = 0;
    if (mediaIds)
        for (std::int32_t id : mediaIds()) {
            // The picture and its thumbnail (about a sixteenth of it on the thumbnail pages).
            m_bytes += EstimateJpegSize(id, w, h, quality) + EstimateJpegSize(id, w / 4, h / 4, quality);
            ++pictures;
        }
    if (pictures > 0) {
        // The background as it is on disk: a paper of the program's Template folder or the user's own picture.
        double background = 0;
        CAlbumTemplateSet* set = g_mediaLibrary ? g_mediaLibrary->GetAlbumTemplates() : nullptr;
        if (const CAlbumTemplate* t = set ? set->GetAt(set->currentTemplate) : nullptr; t && !t->background.empty()) {
            const std::filesystem::path file = t->background.find('/') == std::string::npos
                                                   ? std::filesystem::path(GetProgramFolder()) / "Template" / t->background
                                                   : std::filesystem::path(t->background);
            std::error_code error;
            const auto size = std::filesystem::file_size(file, error);
            background = error ? 0.0 : static_cast<double>(size);
        }
        m_bytes += EstimateWebAlbumExtraBytes(*theme, GetProgramFolder() + "/WebTemplate", background, pictures);
    }
    ShowEstimate();
}

void CWebSettingsPane::ShowEstimate()
{
    const int kilobytes = EstimateKilobytes(m_bytes);
    // The speed by the chosen row of the table itself (the combo's rows are its rows, in its order).
    const int row = m_speed ? m_speed->GetCurSel() : 0;
    const int speed = kSpeeds[row >= 0 && row < static_cast<int>(std::size(kSpeeds)) ? row : 0].value;
    // The language text when it formats one number and nothing else.
    std::string format = UiText(kSizeText);
    const std::size_t at = format.find('%');
    if (at == std::string::npos || format.compare(at, 2, "%d") != 0 || format.find('%', at + 1) != std::string::npos)
        format = "%d KB";
    char text[260];
    std::snprintf(text, sizeof text, format.c_str(), kilobytes);
    m_sizeText = text;
    m_timeText = FormatEstimateTime(UiText(kTimeText), EstimateSeconds(kilobytes, speed));
    if (GetSafeHwnd()) {
        InvalidateRect(&m_sizeRect, FALSE);
        InvalidateRect(&m_timeRect, FALSE);
    }
}

RECT CWebSettingsPane::SwatchRect(int button) const
{
    const RECT& place = m_colourRects[button - kTextColourButton];
    return RECT{std::min<int>(place.left + kColourButtonWidth + 10, place.right), place.top + 3, place.right, place.bottom - 3};
}

void CWebSettingsPane::OnPaint()
{
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    dc.FillSolidRect(client, kPaneColour);
    dc.SetBkMode(1);
    dc.SetTextColor(kInk);
    // A title may be wider than the box under it (the quality's count): it runs across the column,
    // as wide as the layout list.
    RECT column{};
    Place("LayoutListRect", &column);
    for (const SLabel& label : kLabels) {
        RECT below{};
        if (!Place(label.rect, &below))
            continue;
        RECT r{below.left, below.top - kLabelHeight, std::max(below.right, column.right), below.top};
        dc.DrawText(AppResources().LoadUIString(label.text), -1, &r, DT_SINGLELINE);
    }
    const std::uint32_t colours[] = {m_settings.textColour, m_settings.backgroundColour, m_settings.titleColour};
    for (int b = kTextColourButton; b <= kTitleColourButton; ++b) {
        const RECT r = SwatchRect(b);
        dc.FillSolidRect(r, RGB(120, 140, 160));
        const RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        dc.FillSolidRect(inner, ToColorRef(colours[b - kTextColourButton]));
    }
    RECT size = m_sizeRect, time = m_timeRect;
    dc.DrawText(m_sizeText.c_str(), -1, &size, DT_SINGLELINE);
    dc.DrawText(m_timeText.c_str(), -1, &time, DT_SINGLELINE);
}

void CWebSettingsPane::ChooseColour(int button)
{
    std::uint32_t* colour = button == kTextColourButton ? &m_settings.textColour
                            : button == kBackColourButton ? &m_settings.backgroundColour
                                                          : &m_settings.titleColour;
    CHOOSECOLORA request;
    request.hwndOwner = GetSafeHwnd();
    request.rgbResult = ToColorRef(*colour);
    request.lpCustColors = m_customColours;
    request.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!ChooseColorA(&request))
        return;
    *colour = FromColorRef(request.rgbResult);
    const RECT r = SwatchRect(button);
    InvalidateRect(&r, FALSE);
    if (onColour)
        onColour(button == kTextColourButton ? 0 : button == kTitleColourButton ? 1 : 2, *colour);
}

void CWebSettingsPane::ChooseFolder()
{
    BrowseFolderRequest request;
    request.owner = GetSafeHwnd();
    const std::string title = UiText(kFolderTitle);
    request.title = title.c_str();
    request.initialFolder = m_settings.outputPath.c_str();
    std::string folder;
    std::error_code error;
    if (!BrowseForFolder(request, folder) || !std::filesystem::is_directory(folder, error))
        return;
    m_settings.outputPath = folder;
    if (m_folder)
        m_folder->SetText(folder.c_str());
}

BOOL CWebSettingsPane::OnCommand(WPARAM wParam, LPARAM)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    switch (id) {
    case kTextColourButton:
    case kBackColourButton:
    case kTitleColourButton:
        if (hasItems && hasItems())
            ChooseColour(id);
        return TRUE;
    case kFolderButton:
        if (hasItems && hasItems())
            ChooseFolder();
        return TRUE;
    case kFieldsButton:
        if (hasItems && hasItems())
            ChooseCaptions();
        return TRUE;
    case kTemplateButton:
        if (hasItems && hasItems())
            EditTemplate();
        return TRUE;
    case kTitleEdit:
        if (code == EN_CHANGE && onTitle)
            onTitle(GetTitle());
        return TRUE;
    case kSpeedCombo:
        if (code == CBN_SELCHANGE)
            ShowEstimate();
        return TRUE;
    default: return FALSE;
    }
}

BOOL CWebSettingsPane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // A row the arrow keys select is chosen as a click chooses it: Make writes the theme the list
    // shows.
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == kThemeList && header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        if ((change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED) && change->iItem != m_row)
            ChooseRow(change->iItem);
        *result = 0;
        return TRUE;
    }
    return CGraphPanel::OnNotify(wParam, lParam, result);
}

LRESULT CWebSettingsPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == UM_LIST_CELL_CLICK) {
        ChooseRow(static_cast<int>(wParam));
        return 0;
    }
    return CGraphPanel::WindowProc(message, wParam, lParam);
}

void CWebSettingsPane::ChooseCaptions()
{
    std::vector<int> fields;
    if (!chooseCaptions || !chooseCaptions(&fields))
        return;
    if (fields.size() > kMaxCheckedFields)
        fields.resize(kMaxCheckedFields);
    m_settings.checkedFields = fields;
    WriteCheckedFields(m_mainCfg, fields);
}

void CWebSettingsPane::EditTemplate()
{
    const int saved = editTemplate ? editTemplate() : -1;
    if (saved < 0)
        return;
    // A new user template becomes a row; an edited one keeps its row with its new name.
    LoadThemes();
    if (m_list) {
        for (std::size_t i = 0; i < m_themes.size(); ++i)
            m_list->SetCellText(static_cast<int>(i), 0, m_themes[i].defaultAlbumName.c_str(), nullptr);
    }
    if (saved >= static_cast<int>(m_themes.size()))
        return;
    if (m_list)
        m_list->SelectItem(saved);
    m_row = saved;
    ApplyDefaultTitle(saved);
    // The template's pages change even when it was the current one: they are laid out again.
    CWaitCursor wait;
    if (onThemeChosen)
        onThemeChosen(saved);
    if (onTitle)
        onTitle(GetTitle());
    UpdateEstimate();
}

void CWebSettingsPane::OnTimer(UINT_PTR id)
{
    if (id != kEstimateTimer)
        return;
    KillTimer(kEstimateTimer);
    if (m_quality)
        m_settings.quality = m_quality->GetValue();
    UpdateEstimate();
}
