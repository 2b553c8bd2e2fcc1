/*
 * Fills the import option pages from stored settings and writes each change back as the control
 * reports it. Limits, file types and metadata go to the COptions object set on the page, while the
 * face choice goes straight to the application's options. The check box pages pair a table of
 * control ids with a table of bits by index and leave the work to ShowBits and ApplyBox of the
 * base page. Without an options object the pages leave their controls unfilled and pass commands
 * to the base class.
 */
#include "Main/shell/options/ImportOptionPages.h"

#include "Main/core/codecs/MediaFormats.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/shell/options/Options.h"
#include "Platform/ui/controls/EditControl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Import limit page: each edit and the value it holds.
struct SLimitEdit
{
    UINT id;
    // A pointer to member, so that one loop can read and write five different fields; adding a
    // limit takes just another row in kLimitEdits.
    int COptions::*value;
};
constexpr SLimitEdit kLimitEdits[] = {
    {1230, &COptions::minWidth},      {1266, &COptions::minHeight},         {1241, &COptions::minVideoWidth},
    {1268, &COptions::minVideoHeight}, {1242, &COptions::minAudioDuration},
};

// File type page: the picture boxes (the format table's) and the video and audio boxes with their
// bits. The WMA box stands for both audio bits: it is ticked when either is set and sets or clears
// both.
struct SImageBoxes
{
    std::vector<UINT> boxes;
    std::vector<int> bits;
};
const SImageBoxes& ImageBoxes()
{
    // Built on the first call and kept for the rest of the run. Each format adds to both vectors
    // in the same pass, so boxes[i] and bits[i] belong together and have equal length.
    static const SImageBoxes boxes = [] {
        SImageBoxes made;
        for (const SMediaFormat& format : MediaFormats())
            if (format.kind == eMediaFormatKind::Picture && format.optionBox != 0) {
                made.boxes.push_back(format.optionBox);
                made.bits.push_back(format.optionBit);
            }
        return made;
    }();
    return boxes;
}
constexpr UINT kAvBoxes[] = {1248, 1265, 1247, 1249, 1284, 1285};
// Bit i belongs to box i of kAvBoxes: 1265, at index 1, stands for kAvTypeAvi. The loops take
// their length from the boxes alone, so both arrays must change together.
constexpr int kAvBits[] = {kAvTypeMpeg, kAvTypeAvi, kAvTypeWmv, kAvTypeMov, kAvTypeMp3, kAvTypeWav};
constexpr UINT kWmaBox = 1286;

// Face detection page.
constexpr UINT kDetectFacesRadio = 1406;
constexpr UINT kNoFacesRadio = 1407;

// Metadata page.
constexpr UINT kMetaBoxes[] = {1246, 1355, 1244, 1245};
// Paired by index with kMetaBoxes in the same way.
constexpr int kMetaBits[] = {kMetaExifTexts, kMetaKeepIptc, kMetaEventFromFolder, kMetaTitleFromName};

template <std::size_t N> constexpr int Count(const UINT (&)[N]) { return static_cast<int>(N); }

} // namespace

// ---- CImportLimitOptionPage ---------------------------------------------------------------------

BOOL CImportLimitOptionPage::OnInitDialog()
{
    COptionPage::OnInitDialog();
    if (!m_options)
        return TRUE;
    for (const SLimitEdit& edit : kLimitEdits) {
        // Room enough for a 32-bit int: "-2147483648" takes 11 characters and the terminator one
        // more.
        char text[16];
        std::snprintf(text, sizeof text, "%d", m_options->*edit.value);
        // Should setting the text raise EN_CHANGE, OnCommand parses the same number back and the
        // option keeps its value.
        SetDlgItemText(edit.id, text);
    }
    return TRUE;
}

BOOL CImportLimitOptionPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == EN_CHANGE && m_options)
        for (const SLimitEdit& edit : kLimitEdits)
            if (edit.id == LOWORD(wParam)) {
                // No range check: what the user types is what the import takes.
                std::string text = GetDlgItemText(edit.id);
                text.resize(std::min<std::size_t>(text.size(), 259));
                // Stored at each change, so typing 640 into an empty edit passes through 6 and 64.
                // An emptied edit or one that starts with a letter gives 0, and "12px" gives 12.
                m_options->*edit.value = std::atoi(text.c_str());
                return TRUE;
            }
    return COptionPage::OnCommand(wParam, lParam);
}

// ---- CFileTypeOptionPage ------------------------------------------------------------------------

BOOL CFileTypeOptionPage::OnInitDialog()
{
    COptionPage::OnInitDialog();
    if (!m_options)
        return TRUE;
    const SImageBoxes& image = ImageBoxes();
    ShowBits(image.boxes.data(), image.bits.data(), static_cast<int>(image.boxes.size()), m_options->supportImageFileType);
    ShowBits(kAvBoxes, kAvBits, Count(kAvBoxes), m_options->supportAvFileType);
    CheckDlgButton(kWmaBox, (m_options->supportAvFileType & kAvTypeWma) ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

BOOL CFileTypeOptionPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) != BN_CLICKED || !m_options)
        return COptionPage::OnCommand(wParam, lParam);
    const UINT id = LOWORD(wParam);
    // Handled before the tables because 1286 is not in kAvBoxes: ApplyBox would return the mask
    // unchanged.
    if (id == kWmaBox) {
        if (IsDlgButtonChecked(kWmaBox))
            m_options->supportAvFileType |= kAvTypeWma;
        else
            m_options->supportAvFileType &= ~kAvTypeWma;
        return TRUE;
    }
    const SImageBoxes& image = ImageBoxes();
    // ApplyBox returns the mask as it was for an id outside its table, so both calls can run on
    // each click without first finding the box's group. A click on an id in neither table changes
    // nothing and still counts as handled.
    const int images = ApplyBox(id, image.boxes.data(), image.bits.data(), static_cast<int>(image.boxes.size()),
                                m_options->supportImageFileType);
    const int av = ApplyBox(id, kAvBoxes, kAvBits, Count(kAvBoxes), m_options->supportAvFileType);
    m_options->supportImageFileType = images;
    m_options->supportAvFileType = av;
    return TRUE;
}

// ---- CImportAutoTagDlg --------------------------------------------------------------------------

BOOL CImportAutoTagDlg::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    CAppOptions* options = theApp.appOptions;
    if (!options)
        return TRUE;
    CheckDlgButton(options->detectFaceWhileImport ? kDetectFacesRadio : kNoFacesRadio, BST_CHECKED);
    // Reads the choice back as exactly 0 or 1, so a stored 5 ticks the detect radio and becomes 1.
    options->detectFaceWhileImport = IsDlgButtonChecked(kDetectFacesRadio) ? 1 : 0;
    return TRUE;
}

BOOL CImportAutoTagDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && (id == kDetectFacesRadio || id == kNoFacesRadio)) {
        // Either radio leads here; the state of the detect radio alone decides, so a click on the
        // other one stores 0.
        if (CAppOptions* options = theApp.appOptions)
            options->detectFaceWhileImport = IsDlgButtonChecked(kDetectFacesRadio) ? 1 : 0;
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// ---- CMetaDataOptionPage ------------------------------------------------------------------------

BOOL CMetaDataOptionPage::OnInitDialog()
{
    COptionPage::OnInitDialog();
    if (m_options)
        ShowBits(kMetaBoxes, kMetaBits, Count(kMetaBoxes), m_options->metaData);
    return TRUE;
}

BOOL CMetaDataOptionPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) != BN_CLICKED || !m_options)
        return COptionPage::OnCommand(wParam, lParam);
    // For an id outside kMetaBoxes this stores the mask it read, so the assignment needs no test
    // of its own.
    m_options->metaData = ApplyBox(LOWORD(wParam), kMetaBoxes, kMetaBits, Count(kMetaBoxes), m_options->metaData);
    return TRUE;
}
