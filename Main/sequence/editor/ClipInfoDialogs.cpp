/*
 * Fills, checks and applies the clip dialogs that ShowClipInfo picks from the storyboard's focus.
 * Setup resolves the timeline and the clip and answers 0 before a window exists; DoModal then
 * leads to OnInitDialog, which builds the time edits, gives them their values and only then hooks
 * up the validators. Stepper commands go through OnCommand to the edits, and a static validator
 * finds its dialog again from the window it is handed. The length dialogs write to the timeline in
 * Ok, the video dialog inside its validators, and both then bring player, music and storyboard in
 * line through AfterLengthChange.
 */
#include "Main/sequence/editor/ClipInfoDialogs.h"

#include "Main/core/codecs/MediaFormats.h"
#include "Main/core/resources/AppResources.h"
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/effects/TransitionHolder.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/clips/TransitionClip.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/sequence/slideshow/SlideshowAlbums.h"
#include "Main/sequence/storyboard/StoryboardView.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/TimeCodeEdit.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Main/ui/skin/SkinLayoutFile.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr UINT IDD_VIDEO_CLIP_INFO = 4103;
constexpr UINT IDD_PICTURE_CLIP_INFO = 4104;
constexpr UINT IDD_CLIP_INFO = 4105;
constexpr UINT kOkButton = 4261;
constexpr UINT kNameText = 4215;
constexpr UINT kDurationLabel = 4234;
constexpr UINT kInLabel = 4238;
constexpr UINT kOutLabel = 4239;
constexpr UINT kPathText = 4218;
constexpr UINT kTypeText = 4220;
constexpr UINT kDurationText = 4222;
constexpr UINT kFrameSizeText = 4227;
constexpr UINT kWidthText = 4228;
constexpr UINT kFrameRateText = 4232;
constexpr UINT kHeightText = 4233;
constexpr UINT kPictureSizeText = 4241;
constexpr UINT kAspectText = 4243;
constexpr UINT kSoundText = 4245;
constexpr UINT kVideoSizeText = 4248;
constexpr UINT kCaptionText = 4253;
constexpr UINT kEffectText = 4254;
// The steppers of the first time edit (a clip's length, a video's in point): its more button, then
// its less button, as SDurationControl numbers them.
constexpr UINT kStepMore = 100, kStepLess = 101;
// The steppers of the second, a video's out point.
constexpr UINT kOutStepMore = 102, kOutStepLess = 103;
// SDurationControl::Create gives the less button the id upId + 1, while the OnCommand switches
// name both constants, so the pairs must stay consecutive for both buttons to be answered.
static_assert(kStepLess == kStepMore + 1 && kOutStepLess == kOutStepMore + 1, "a less button follows its more button");
constexpr COLORREF kFrameColour = 0xBA976B;
// The string id of effect type 0; EffectName adds the type to it, so the names must lie in the
// string table in the order of the types.
constexpr unsigned kFirstEffectName = 17830;

std::string Ui(unsigned id) { return AppResources().LoadUIString(id); }

// Rounds up to whole kilobytes: 0 bytes give "0 KB", 1 byte gives "1 KB", 1024 still "1 KB" and
// 1025 "2 KB".
std::string Kilobytes(std::int64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d KB", static_cast<int>((bytes + 1023) / 1024));
    return text;
}

// The caption's kind, or "none".
std::string CaptionKind(const CEffectHandle* caption)
{
    if (!caption)
        return Ui(14150);
    switch (CEffectHandle::GetEffectCategory(caption->GetEffect())) {
    case 0: return Ui(14151);
    case 1: return Ui(14152);
    default: return Ui(14153);
    }
}

// A clip without an effect gets the same text as a clip without a caption, 14150.
std::string EffectName(const CTransitionHolder* effect)
{
    return effect ? Ui(kFirstEffectName + static_cast<unsigned>(effect->GetType())) : Ui(14150);
}

// After a length changed: the player shows the item at `at` without playing on, the music is
// laid again before the next play.
void AfterLengthChange(SStoryEditorLink* link, std::uint32_t at)
{
    // Without a player, or with one that has no source, only the picture update is skipped; the
    // music flag and the storyboard are still handled. The range is updated before ShowAt so that
    // the position is looked up in the new lengths.
    if (link->player && link->player->GetSource()) {
        link->player->UpdateRange(0);
        link->ShowAt(at);
    }
    if (CStoryTimeline* timeline = link->Timeline())
        timeline->musicRefill = 1;
    if (link->view)
        link->view->ResyncScroll();
}

} // namespace

std::string FormatVideoDuration(std::uint32_t ms)
{
    const std::uint32_t seconds = ms / 1000;
    // The remainder below a second becomes frames of 40 ms, with 0.5 added so that the cast
    // rounds: 3725400 ms leaves 400, which gives 10.5 and so frame 10, after 3725 s split into 1
    // h, 2 min and 5 s.
    const int frames = static_cast<int>((ms % 1000) * 25 * 0.001 + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02d", seconds / 3600, seconds / 60 % 60, seconds % 60, frames);
    return text;
}

// Constructor and destructor are defined here because the header only forward-declares the edit
// and button classes, and unique_ptr needs the complete types to delete them.
SDurationControl::SDurationControl() = default;
SDurationControl::~SDurationControl() = default;

// Answers false when the dialog has no such label or the edit cannot be made; the steppers are
// then not created. The label's rectangle fixes the position, so the template decides where the
// control stands.
bool SDurationControl::Create(CWnd* dialog, UINT labelId, UINT upId, double frameRate)
{
    CWnd* label = dialog->GetDlgItem(labelId);
    if (!label)
        return false;
    RECT l;
    GetChildRect(label, &l);
    // A box of 100 by 20 pixels, 6 to the right of the label. Frame draws from the same rectangle,
    // so edit, steppers and borders move together.
    place = RECT{l.right + 6, l.top, l.right + 106, l.top + 20};
    edit = std::make_unique<CTimeCodeEdit>();
    if (!edit->Create(dialog, place, WS_CHILD | WS_VISIBLE))
        return false;
    edit->SetFrameRate(frameRate);
    const char* folder = GetSkinLayoutFolder();
    // Makes one stepper from the skin's picture, without a caption; its id is what arrives in the
    // dialog's OnCommand.
    auto makeStep = [&](UINT id, const char* picture, const RECT& r) {
        auto button = std::make_unique<CGraphTextButton>(static_cast<int>(id));
        button->LoadImages(folder, picture);
        button->drawCaption = 0;
        button->Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, r, dialog, id);
        button->SetAutoRepeat(1);
        return button;
    };
    // Both steppers are 9 wide and 8 high, one flush with the edit's top and one with its bottom,
    // which leaves 4 of the 20 pixels between them.
    more = makeStep(upId, "btnAdd", RECT{place.right + 7, place.top, place.right + 16, place.top + 8});
    less = makeStep(upId + 1, "btnReduce", RECT{place.right + 7, place.bottom - 8, place.right + 16, place.bottom});
    return true;
}

// Draws on the dialog's own surface, so it belongs in the dialog's OnPaint. One border runs a
// pixel outside the edit, the other encloses both steppers; without an edit there is nothing to
// frame.
void SDurationControl::Frame(CDC* dc) const
{
    if (!edit)
        return;
    const CBrush edge(kFrameColour);
    dc->FrameRect(RECT{place.left - 1, place.top - 1, place.right + 1, place.bottom + 1}, &edge);
    dc->FrameRect(RECT{place.right + 5, place.top - 1, place.right + 18, place.bottom + 1}, &edge);
}

// ---- the length of a clip

CClipLengthDlg::CClipLengthDlg(UINT templateId, SStoryEditorLink* link, CWnd* parent)
    : CBaseDialog(templateId, parent), m_link(link)
{
}

CClipLengthDlg::~CClipLengthDlg() = default;

// Needs m_link, m_clip and m_index from a successful Setup. It leaves the validator to the caller,
// so the starting length is set without being checked against the minimum.
void CClipLengthDlg::CreateClipLength(int maxHours, int maxMinutes)
{
    CStoryTimeline* timeline = m_link->Timeline();
    m_minLength = timeline->GetMinClipLength(m_index);
    m_frameRate = timeline->GetClipFrameRate(m_index);
    // CClipInfoDlg::Ok divides 1000 by this rate to get a frame's length, so it must stay above
    // zero.
    if (m_frameRate <= 0)
        m_frameRate = 25.0;
    m_duration.Create(this, kDurationLabel, kStepMore, m_frameRate);
    m_duration.edit->SetMinTime(0, 0, 0, 2);
    m_duration.edit->SetMaxTime(maxHours, maxMinutes, 0, 0);
    m_duration.edit->SetTimeMs(static_cast<int>(m_clip->length), 0);
}

// Both OK ids apply the length first and then close with IDOK, even when Ok found nothing to
// change. Commands that are not handled here, cancelling among them, go to the base and do not
// reach Ok.
BOOL CClipLengthDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case kStepMore: m_duration.edit->StepUp(-1); return TRUE;
    case kStepLess: m_duration.edit->StepDown(-1); return TRUE;
    case kOkButton:
    case IDOK:
        Ok();
        EndDialog(IDOK);
        return TRUE;
    default: return CBaseDialog::OnCommand(wParam, lParam);
    }
}

void CClipLengthDlg::OnPaint()
{
    CPaintDC dc(this);
    m_duration.Frame(&dc);
}

// ---- transitions and titles

CClipInfoDlg::CClipInfoDlg(SStoryEditorLink* link, CWnd* parent) : CClipLengthDlg(IDD_CLIP_INFO, link, parent) {}

CClipInfoDlg::~CClipInfoDlg() = default;

// Prepares for a transition mark or for a clip, and answers 0 when the timeline, the clip or the
// transition is not found. A clip passed in takes precedence over the one at the index.
int CClipInfoDlg::Setup(int index, int isTransition, CClip* clip)
{
    CStoryTimeline* timeline = m_link ? m_link->Timeline() : nullptr;
    if (!timeline)
        return 0;
    const int count = timeline->GetClipCount();
    m_isTransition = isTransition;
    m_index = index;
    // The mark after the last clip has no clip of its own, so the last clip stands in for it.
    m_clip = clip ? clip : timeline->GetClip(kMainTrack, index == count ? count - 1 : index);
    if (!m_clip)
        return 0;
    if (isTransition) {
        // A mark is the in transition of the clip that follows it, except the last one, which is
        // the out transition of the last clip. With three clips, index 1 asks clip 1 for its in
        // transition, and index 3 asks clip 2 for its out transition.
        const int owner = index == count ? count - 1 : index;
        m_transitionIndex = index == count ? timeline->GetOutTransitionIndex(owner) : timeline->GetInTransitionIndex(owner);
        m_transitionClip = timeline->GetClip(kTransitionTrack, m_transitionIndex);
        if (!m_transitionClip)
            return 0;
        // The cast relies on the transition track holding transition clips. The name comes from
        // the album entry with the same type; without a match it stays empty.
        const int type = static_cast<CTransitionClip*>(m_transitionClip)->GetType();
        const CTransitionAlbum album;
        for (const SAlbumEntry& entry : album.Entries())
            if (entry.id == type)
                m_transitionName = entry.name;
    }
    return 1;
}

BOOL CClipInfoDlg::OnInitDialog()
{
    const BOOL result = CBaseDialog::OnInitDialog();
    CStoryTimeline* timeline = m_link->Timeline();
    SetDlgItemText(kNameText, m_isTransition ? m_transitionName.c_str() : timeline->GetClipName(m_index).c_str());
    SetWindowText(Ui(m_isTransition ? 14141 : 14142).c_str());
    // A transition is edited at a fixed 25 frames per second, from one frame up to 5 minutes; a
    // title goes through CreateClipLength with 10 minutes as its limit. m_frameRate is set in both
    // cases because Ok needs it.
    if (m_isTransition) {
        m_frameRate = 25.0;
        m_duration.Create(this, kDurationLabel, kStepMore, m_frameRate);
        m_duration.edit->SetMinTime(0, 0, 0, 1);
        m_duration.edit->SetMaxTime(0, 5, 0, 0);
        m_duration.edit->SetTimeMs(static_cast<int>(m_transitionClip->length), 0);
    } else {
        CreateClipLength(0, 10);
    }
    // Set last, so that the starting value does not pass through Validate.
    m_duration.edit->validator = Validate;
    return result;
}

// Answers 1 to accept a time and 0 to refuse it. A window that is not this dialog has no limits to
// apply, so its time is accepted.
int CClipInfoDlg::Validate(CWnd* window, int proposed, int)
{
    auto* dialog = dynamic_cast<CClipInfoDlg*>(window);
    if (!dialog)
        return 1;
    if (!dialog->m_isTransition)
        return proposed >= dialog->m_minLength ? 1 : 0;
    std::uint32_t low = 0;
    std::int64_t high = 0;
    // The limits are asked for on each check, and a negative answer refuses the time. A negative
    // high means no upper limit: with low 40 and high 2000, 2000 passes and 2040 does not, but
    // with high -1 both pass.
    if (dialog->m_link->Timeline()->GetTransitionLimits(dialog->m_transitionIndex, &low, &high) < 0)
        return 0;
    return proposed >= static_cast<int>(low) && (high < 0 || proposed <= high) ? 1 : 0;
}

void CClipInfoDlg::Ok()
{
    CStoryTimeline* timeline = m_link->Timeline();
    const int t = m_duration.edit->GetTimeMs();
    // A difference of less than one frame does not count as an edit. At 25 frames per second a
    // frame is 40 ms, so 5010 against a length of 5000 changes nothing, while 5040 is written.
    const double frame = 1000.0 / m_frameRate;
    if (m_isTransition) {
        // The player and the storyboard are refreshed only when the timeline answers 1 to the new
        // duration.
        if (std::abs(t - static_cast<double>(m_transitionClip->length)) >= frame &&
            timeline->SetTransitionDuration(m_transitionIndex, static_cast<std::uint32_t>(t)) == 1)
            AfterLengthChange(m_link, m_transitionClip->start);
    } else if (std::abs(t - static_cast<double>(m_clip->length)) >= frame) {
        // The two times are the in and out points, as in the video dialog; with the in point at 0
        // the out point equals the length. The clip's start is read after the change.
        timeline->SetClipDuration(m_index, 0, static_cast<std::uint32_t>(t), m_clip);
        AfterLengthChange(m_link, m_clip->start);
    }
}

// ---- pictures

CImgClipInfoDlg::CImgClipInfoDlg(SStoryEditorLink* link, CWnd* parent)
    : CClipLengthDlg(IDD_PICTURE_CLIP_INFO, link, parent)
{
}

CImgClipInfoDlg::~CImgClipInfoDlg() = default;

// Unlike CClipInfoDlg::Setup, this refuses an index equal to the clip count, since there is no
// picture at the mark after the last clip. The clip's type is not checked here.
int CImgClipInfoDlg::Setup(int index, CClip* clip)
{
    CStoryTimeline* timeline = m_link ? m_link->Timeline() : nullptr;
    if (!timeline || index < 0 || index >= timeline->GetClipCount())
        return 0;
    m_index = index;
    m_clip = clip ? clip : timeline->GetClip(kMainTrack, index);
    return m_clip ? 1 : 0;
}

BOOL CImgClipInfoDlg::OnInitDialog()
{
    const BOOL result = CBaseDialog::OnInitDialog();
    CStoryTimeline* timeline = m_link->Timeline();
    CreateClipLength(10, 0);
    m_duration.edit->validator = Validate;
    // For a clip that is not a CImageClip the file fields are left alone, while length, caption
    // and effect are still filled.
    if (auto* picture = dynamic_cast<CImageClip*>(m_clip)) {
        // The library's record knows the file's size and the picture's; the clip keeps its path.
        const CMediaFileInfo* record = g_mediaLibrary && picture->mediaId >= 0 ? g_mediaLibrary->GetFileInfo(picture->mediaId)
                                                                               : nullptr;
        const CMediaFileInfo& info = record ? *record : picture->fileInfo;
        SetDlgItemText(kPathText, info.path.c_str());
        // Puts the caret behind the last character with nothing selected.
        if (auto* path = dynamic_cast<CEdit*>(GetDlgItem(kPathText)))
            path->SetSel(static_cast<int>(info.path.size()), static_cast<int>(info.path.size()));
        SetDlgItemText(kTypeText, Ui(PictureTypeText(picture->format)).c_str());
        SetDlgItemText(kPictureSizeText, Kilobytes(info.size).c_str());
        char text[64];
        // The resource text is itself the format for snprintf, used for width and height, so each
        // translation must keep exactly one int conversion.
        const std::string format = Ui(14149);
        std::snprintf(text, sizeof text, format.c_str(), static_cast<int>(info.width));
        SetDlgItemText(kWidthText, text);
        std::snprintf(text, sizeof text, format.c_str(), static_cast<int>(info.height));
        SetDlgItemText(kHeightText, text);
    }
    SetDlgItemText(kCaptionText, CaptionKind(timeline->GetClipCaption(m_index)).c_str());
    SetDlgItemText(kEffectText, EffectName(timeline->GetClipPictureEffect(m_index)).c_str());
    return result;
}

int CImgClipInfoDlg::Validate(CWnd* window, int proposed, int)
{
    auto* dialog = dynamic_cast<CImgClipInfoDlg*>(window);
    return !dialog || proposed >= dialog->m_minLength ? 1 : 0;
}

// Compares whole milliseconds, so a difference of 1 ms is written; an unchanged time leaves
// timeline and player alone.
void CImgClipInfoDlg::Ok()
{
    const int value = m_duration.edit->GetTimeMs();
    if (value != static_cast<int>(m_clip->length)) {
        m_link->Timeline()->SetClipDuration(m_index, 0, static_cast<std::uint32_t>(value), m_clip);
        AfterLengthChange(m_link, m_clip->start);
    }
}

// ---- videos

CVideoClipInfoDlg::CVideoClipInfoDlg(SStoryEditorLink* link, CWnd* parent)
    : CBaseDialog(IDD_VIDEO_CLIP_INFO, parent), m_link(link)
{
}

CVideoClipInfoDlg::~CVideoClipInfoDlg() = default;

// The type check matters because OnInitDialog casts the clip to CItemClip without testing it
// again. An item may still be missing, which OnInitDialog allows for.
int CVideoClipInfoDlg::Setup(int index, CClip* clip)
{
    CStoryTimeline* timeline = m_link ? m_link->Timeline() : nullptr;
    if (!timeline || index < 0 || index >= timeline->GetClipCount())
        return 0;
    m_index = index;
    m_clip = clip ? clip : timeline->GetClip(kMainTrack, index);
    return dynamic_cast<CItemClip*>(m_clip) ? 1 : 0;
}

BOOL CVideoClipInfoDlg::OnInitDialog()
{
    const BOOL result = CBaseDialog::OnInitDialog();
    CStoryTimeline* timeline = m_link->Timeline();
    auto* video = static_cast<CItemClip*>(m_clip);
    CMpegVideoItem* item = video->GetItem();
    int in = 0, rangeLength = 0;
    if (item)
        item->GetRange(&in, &rangeLength);
    m_minLength = timeline->GetMinClipLength(m_index);
    const std::int64_t full = item ? item->fileInfo.fileLength : 0;
    // The out point may go up to the end of the file. When the file's length is not known, the
    // present end is the limit: an in point of 2000 and a length of 5000 give 7000, so the clip
    // cannot grow at its end.
    m_maxOut = full > 0 ? full : static_cast<std::int64_t>(in) + m_clip->length;
    m_in.Create(this, kInLabel, kStepMore, 25.0);
    m_out.Create(this, kOutLabel, kOutStepMore, 25.0);
    for (CTimeCodeEdit* edit : {m_in.edit.get(), m_out.edit.get()})
        edit->SetMaxTime(10, 0, 0, 0);
    // Both edits get their values before either validator is set, because each validator reads the
    // other edit and writes to the timeline. With the out edit still unfilled, ValidateIn would
    // compare against a wrong end.
    m_in.edit->SetTimeMs(in, 0);
    m_out.edit->SetTimeMs(in + static_cast<int>(m_clip->length), 0);
    m_in.edit->validator = ValidateIn;
    m_out.edit->validator = ValidateOut;
    if (item) {
        const CMediaFileInfo* record = g_mediaLibrary && item->mediaId >= 0 ? g_mediaLibrary->GetFileInfo(item->mediaId) : nullptr;
        // A library record without a size is passed over for the item's own data.
        const CMediaFileInfo& info = record && record->size > 0 ? *record : item->fileInfo;
        SetDlgItemText(kPathText, info.path.c_str());
        if (auto* path = dynamic_cast<CEdit*>(GetDlgItem(kPathText)))
            path->SetSel(static_cast<int>(info.path.size()), static_cast<int>(info.path.size()));
        // The clamp comes before the unsigned cast, where a length of -1 would turn into about
        // 1193 hours.
        SetDlgItemText(kDurationText, FormatVideoDuration(static_cast<std::uint32_t>(std::max<std::int64_t>(full, 0))).c_str());
        std::string type;
        switch (item->format) {
        case eFormatMpeg: type = Ui(14162); break;
        case eFormatAvi: type = Ui(14077); break;
        case eFormatWmv: type = Ui(14078); break;
        case eFormatQt: type = Ui(14079); break;
        default: type = Ui(14143); break;
        }
        SetDlgItemText(kTypeText, type.c_str());
        SetDlgItemText(kVideoSizeText, Kilobytes(info.size).c_str());
        char text[96];
        std::snprintf(text, sizeof text, "%d X %d", static_cast<int>(info.width), static_cast<int>(info.height));
        SetDlgItemText(kFrameSizeText, text);
        const std::string rateFormat = Ui(14080);
        // The stored rate is in thousandths, so 29970 shows as 29.97, and 25 stands in when none
        // is stored. The resource text is the format and must take one double.
        std::snprintf(text, sizeof text, rateFormat.c_str(), info.frameRate > 0 ? info.frameRate / 1000.0 : 25.0);
        SetDlgItemText(kFrameRateText, text);
        int ax = 0, ay = 0;
        item->GetAspectRatio(&ax, &ay);
        // Cross-multiplying compares the ratios without division: 640 by 480 gives 1920 on both
        // sides and counts as 4:3. A ratio that is neither 4:3 nor 16:9 but equals the frame size,
        // such as 720 by 576, gets 14081. The test of ax keeps 0:0 from passing as 4:3.
        const unsigned aspect = ax * 3 == ay * 4 && ax ? 14082 : ax * 9 == ay * 16 && ax ? 14083
                                : ax == static_cast<int>(info.width) && ay == static_cast<int>(info.height) && ax ? 14081
                                                                                                                  : 14143;
        SetDlgItemText(kAspectText, Ui(aspect).c_str());
        std::snprintf(text, sizeof text, "%dHz, %dBit, ", static_cast<int>(info.sampleRate),
                      static_cast<int>(info.bitsPerSample));
        SetDlgItemText(kSoundText, (text + Ui(info.channels == 1 ? 14084 : 14085)).c_str());
    }
    SetDlgItemText(kCaptionText, CaptionKind(timeline->GetClipCaption(m_index)).c_str());
    SetDlgItemText(kEffectText, EffectName(timeline->GetClipPictureEffect(m_index)).c_str());
    return result;
}

// Resyncs the storyboard before the player is moved to showAt; AfterLengthChange does so again
// afterwards.
void CVideoClipInfoDlg::Changed(std::uint32_t showAt)
{
    if (m_link->view)
        m_link->view->ResyncScroll();
    AfterLengthChange(m_link, showAt);
}

// Not a mere check: an accepted in point is written to the timeline at once. With the out point at
// 8000 and a minimum of 1000, 7500 is refused, and 3000 makes the clip 5000 long.
int CVideoClipInfoDlg::ValidateIn(CWnd* window, int proposed, int)
{
    auto* dialog = dynamic_cast<CVideoClipInfoDlg*>(window);
    if (!dialog || !dialog->m_out.edit)
        return 1;
    const int out = dialog->m_out.edit->GetTimeMs();
    if (out < proposed || out - proposed < dialog->m_minLength)
        return 0;
    // A length the clip already has needs no write, so checking the same value again does not
    // disturb the player. The test above has ruled out a negative difference before the cast.
    if (static_cast<std::uint32_t>(out - proposed) == dialog->m_clip->length)
        return 1;
    dialog->m_link->Timeline()->SetClipDuration(dialog->m_index, static_cast<std::uint32_t>(proposed),
                                                static_cast<std::uint32_t>(out), dialog->m_clip);
    // Shows the clip's start, where the new in point is seen.
    dialog->Changed(dialog->m_clip->start);
    return 1;
}

// The counterpart of ValidateIn for the out point, which must also stay within m_maxOut; it too
// writes the accepted value at once.
int CVideoClipInfoDlg::ValidateOut(CWnd* window, int proposed, int)
{
    auto* dialog = dynamic_cast<CVideoClipInfoDlg*>(window);
    if (!dialog || !dialog->m_in.edit)
        return 1;
    const int in = dialog->m_in.edit->GetTimeMs();
    if (proposed < in || proposed - in < dialog->m_minLength || proposed > dialog->m_maxOut)
        return 0;
    if (static_cast<std::uint32_t>(proposed - in) == dialog->m_clip->length)
        return 1;
    CStoryTimeline* timeline = dialog->m_link->Timeline();
    timeline->SetClipDuration(dialog->m_index, static_cast<std::uint32_t>(in), static_cast<std::uint32_t>(proposed),
                              dialog->m_clip);
    const std::uint32_t interval = timeline->GetFrameInterval();
    // Read after the change, so it is the new end. The player shows the frame before it: start
    // 10000, length 5000 and interval 40 give 14960. An end within the first interval gives 0
    // instead of wrapping below zero.
    const std::uint32_t end = dialog->m_clip->start + dialog->m_clip->length;
    dialog->Changed(end > interval ? end - interval : 0);
    return 1;
}

// OK needs no case here because the validators have already applied each change; closing by any
// button does not restore the earlier points.
BOOL CVideoClipInfoDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case kStepMore: m_in.edit->StepUp(-1); return TRUE;
    case kStepLess: m_in.edit->StepDown(-1); return TRUE;
    case kOutStepMore: m_out.edit->StepUp(-1); return TRUE;
    case kOutStepLess: m_out.edit->StepDown(-1); return TRUE;
    default: return CBaseDialog::OnCommand(wParam, lParam);
    }
}

void CVideoClipInfoDlg::OnPaint()
{
    CPaintDC dc(this);
    m_in.Frame(&dc);
    m_out.Frame(&dc);
}

int ShowClipInfo(SStoryEditorLink* link, CWnd* parent)
{
    CStoryTimeline* timeline = link ? link->Timeline() : nullptr;
    if (!timeline || !link->view)
        return 0;
    int onTransition = 0;
    const int index = link->view->GetFocus(&onTransition);
    const int count = timeline->GetClipCount();
    // An index equal to the count is let through, since it names the mark after the last clip.
    if (index < 0 || index > count)
        return 0;
    // Handled before the clip is looked up, because that last mark has no clip at its index.
    if (onTransition) {
        CClipInfoDlg dialog(link, parent);
        // A failed Setup skips DoModal. Zero or more from DoModal means the dialog was shown, so
        // cancelling also answers 1.
        return dialog.Setup(index, 1) && dialog.DoModal() >= 0 ? 1 : 0;
    }
    CClip* clip = timeline->GetClip(kMainTrack, index);
    if (!clip)
        return 0;
    switch (clip->kind) {
    case eClipVideo: {
        CVideoClipInfoDlg dialog(link, parent);
        return dialog.Setup(index) && dialog.DoModal() >= 0 ? 1 : 0;
    }
    case eClipPicture: {
        CImgClipInfoDlg dialog(link, parent);
        return dialog.Setup(index) && dialog.DoModal() >= 0 ? 1 : 0;
    }
    case eClipText: {
        CClipInfoDlg dialog(link, parent);
        return dialog.Setup(index, 0) && dialog.DoModal() >= 0 ? 1 : 0;
    }
    default: return 0;
    }
}
