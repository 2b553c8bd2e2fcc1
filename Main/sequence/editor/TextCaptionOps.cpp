// The text pane's operations on the storyboard: a caption made from the pane, added as a text clip
// or attached to the selected clip, edited live, and loaded back from a selected clip.

#include "Main/sequence/editor/TextClipPane.h"

#include "Main/core/resources/AppResources.h"
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/captions/EffectRenderer.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/sequence/storyboard/StoryboardView.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphCombo.h"
#include "Main/ui/controls/GraphList.h"
#include "Main/ui/grid/GridCtrl.h"
#include "Platform/ui/dialogs/MessageBox.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr UINT kAddButton = 209;

// One list for each text kind, in the order of the effect list's rows: the name's string id, then
// the effect id. The kinds hold the ids 0-17, 18-25 and 26-34; EffectKindAndIndex relies on these
// bounds, so an id placed under another kind would not be found again.
const std::vector<STextEffect> kKindEffects[3] = {
    {{14045, 8}, {14049, 9}, {14050, 10}, {14051, 13}, {14052, 14}, {14053, 15}, {14054, 16}, {14055, 17}, {14056, 7},
     {14057, 0}, {14058, 11}, {14059, 12}, {14060, 1}, {14061, 2}, {14062, 3}, {14063, 4}, {14064, 5}, {14066, 6}},
    {{14068, 20}, {14069, 21}, {14070, 22}, {14071, 23}, {14072, 24}, {14074, 25}, {14075, 18}, {14160, 19}},
    {{14164, 26}, {14165, 27}, {14166, 28}, {14167, 29}, {14168, 30}, {14169, 31}, {14170, 32}, {14171, 33}, {14172, 34}},
};

// Table slot of a cell: the title cell of row 1 is slot 0, row r >= 2 holds 2r - 3 and 2r - 2.
int SlotOfCell(int row, int column)
{
    if (row == 1)
        return 0;
    return column + 2 * row - 3;
}

} // namespace

const std::vector<STextEffect>& TextEffectsOfKind(int kind) { return kKindEffects[std::clamp(kind, 0, 2)]; }

// The id's range gives the kind and a search gives the row: id 20 is kind 1, row 0, and id 0 is
// kind 0, row 9. An id missing from the lists ends at row 0, so the result can index
// TextEffectsOfKind without a check.
void EffectKindAndIndex(int effectId, int* kind, int* index)
{
    *kind = effectId <= 17 ? 0 : effectId <= 25 ? 1 : 2;
    const auto& effects = kKindEffects[*kind];
    *index = 0;
    for (std::size_t i = 0; i < effects.size(); ++i)
        if (effects[i].effectId == effectId)
            *index = static_cast<int>(i);
}

// Place of a new text clip: the front, the end, before the selection or after it. With no
// selection (-1) the modes 3 and 4 both give 0. Mode 2 attaches to a clip that exists and so has
// no place: -1.
int TextClipInsertIndex(int addMode, int selection, int clipCount)
{
    switch (addMode) {
    case 0: return 0;
    case 1: return clipCount;
    case 3: return std::max(selection, 0);
    case 4: return selection + 1;
    default: return -1;
    }
}

int CTextClipPane::CurrentClip(int* onTransition) const
{
    int transition = 0;
    const int index = m_link && m_link->view ? m_link->view->GetFocus(&transition) : -1;
    if (onTransition)
        *onTransition = transition;
    return index;
}

// index is set as soon as the focused clip exists, even when that clip has no caption and null
// comes back; without such a clip it is left alone.
CEffectHandle* CTextClipPane::EditedCaption(int* index) const
{
    CStoryTimeline* timeline = m_link ? m_link->Timeline() : nullptr;
    if (!timeline)
        return nullptr;
    const int i = CurrentClip(nullptr);
    if (i < 0 || i >= timeline->GetClipCount())
        return nullptr;
    *index = i;
    return timeline->GetClipCaption(i);
}

// Carries one changed property from the pane's members to the focused clip's caption: 0 font, 1
// effect, 2 style, 3 alignment, 4 colours, 5 size, 6 text. In the other add modes the members
// simply wait for OnAdd. While loading is 1 the pane is still being filled, and writing back
// half-filled members would overwrite the caption.
void CTextClipPane::ApplyToCaption(int change)
{
    if (loading == 1 || addMode != 2)
        return;
    int index = -1;
    CEffectHandle* caption = EditedCaption(&index);
    if (!caption)
        return;
    m_link->StopPlayer();
    auto applyAttributes = [&] {
        caption->SetFontStyle(fontStyle);
        caption->SetAlignment(&alignment);
        caption->SetBackColor(backColor);
        caption->SetTextColor(textColor);
        caption->SetFontSize(static_cast<float>(fontSize));
    };
    switch (change) {
    case 0: {
        CFontFamily family(FontName());
        caption->SetFontFamily(&family);
        break;
    }
    case 1:
        if (CEffectRenderer* renderer = caption->GetRenderer())
            renderer->SetEffect(effectId);
        applyAttributes();
        // After a change of kind the texts sit in other slots, so the new inputs are read and
        // written once; a change of effect within the kind leaves the texts alone.
        if (textsStale) {
            textsStale = 0;
            ReadTexts();
            WriteTexts(caption);
        }
        break;
    case 2: caption->SetFontStyle(fontStyle); break;
    case 3: caption->SetAlignment(&alignment); break;
    case 4:
        caption->SetBackColor(backColor);
        caption->SetTextColor(textColor);
        break;
    case 5: caption->SetFontSize(static_cast<float>(fontSize)); break;
    case 6:
        if (textKind == 0 && m_edit1) {
            line1 = m_edit1->GetText();
            caption->SetText(line1.c_str(), 0);
        } else if (textKind == 1) {
            CGraphEdit* edit = changedInput == 1 ? m_edit2.get() : m_edit1.get();
            if (edit) {
                (changedInput == 1 ? line2 : line1) = edit->GetText();
                caption->SetText(edit->GetText().c_str(), changedInput == 1 ? 1 : 0);
            }
        } else if (textKind == 2 && m_table) {
            if (changedInput >= 0) {
                // The cell is packed as row * 65536 + column: 196609 is row 3, column 1, which
                // SlotOfCell turns into slot 4.
                const int row = changedInput >> 16;
                const int column = changedInput & 0xFFFF;
                const std::string text = m_table->GetEditText().empty() ? m_table->GetItemText(row, column)
                                                                        : m_table->GetEditText();
                const int slot = SlotOfCell(row, column);
                if (slot >= 0 && slot < kSlots && text != cellTexts[static_cast<std::size_t>(slot)]) {
                    cellTexts[static_cast<std::size_t>(slot)] = text;
                    caption->SetText(text.c_str(), slot);
                }
            } else {
                ReadTexts();
                WriteTexts(caption);
            }
        }
        applyAttributes();
        break;
    default: break;
    }
    if (change != 4)
        if (CEffectRenderer* renderer = caption->GetRenderer())
            renderer->ResetTextImages();
    // The middle of the clip is shown: start 4000 and length 5000 give 6500.
    if (CClip* clip = m_link->Timeline()->GetClip(kMainTrack, index))
        m_link->ShowAt(clip->start + clip->length / 2);
}

// Sets just the slots whose text differs, so unchanged texts cause no SetText; a slot whose
// GetText gives null counts as different.
void CTextClipPane::WriteTexts(CEffectHandle* caption)
{
    if (!caption)
        return;
    auto write = [&](const std::string& text, int slot) {
        const char* current = caption->GetText(slot);
        if (!current || text != current)
            caption->SetText(text.c_str(), slot);
    };
    if (textKind == 0) {
        write(line1, 0);
    } else if (textKind == 1) {
        write(line1, 0);
        write(line2, 1);
    } else {
        for (int slot = 0; slot < kSlots; ++slot)
            write(cellTexts[static_cast<std::size_t>(slot)], slot);
    }
}

// Takes the texts from the inputs of the current kind into the members. 1 means there is something
// to build a caption from: for the kinds 0 and 1 the fields need only exist, even empty, while the
// table needs a filled cell. Without the inputs it returns 0 and the members keep their texts.
int CTextClipPane::ReadTexts()
{
    if (textKind == 0) {
        if (!m_edit1)
            return 0;
        line1 = m_edit1->GetText();
        return 1;
    }
    if (textKind == 1) {
        if (!m_edit1 || !m_edit2)
            return 0;
        line1 = m_edit1->GetText();
        line2 = m_edit2->GetText();
        return 1;
    }
    if (textKind == 2 && m_table) {
        for (std::string& cell : cellTexts)
            cell.clear();
        int found = 0;
        for (int row = 1; row < kTableRows; ++row)
            for (int column = 0; column < 2; ++column) {
                // SlotOfCell answers 0 for both cells of row 1, so the second must not be read
                // over the title.
                if (row == 1 && column == 1)
                    continue;
                const std::string text = m_table->GetItemText(row, column);
                const int slot = SlotOfCell(row, column);
                if (!text.empty() && slot >= 0 && slot < kSlots) {
                    cellTexts[static_cast<std::size_t>(slot)] = text;
                    found = 1;
                }
            }
        return found;
    }
    return 0;
}

std::unique_ptr<CEffectHandle> CTextClipPane::BuildCaption()
{
    if (ReadTexts() != 1)
        return nullptr;
    auto caption = std::make_unique<CEffectHandle>(effectId);
    caption->SetBackColor(backColor);
    CFontFamily family(FontName());
    caption->SetFontFamily(&family);
    caption->SetFontSize(static_cast<float>(fontSize));
    caption->SetFontStyle(fontStyle);
    caption->SetAlignment(&alignment);
    caption->SetTextColor(textColor);
    if (textKind == 0) {
        caption->SetText(line1.c_str(), 0);
    } else if (textKind == 1) {
        caption->SetText(line1.c_str(), 0);
        caption->SetText(line2.c_str(), 1);
    } else {
        for (int slot = 0; slot < kSlots; ++slot)
            caption->SetText(cellTexts[static_cast<std::size_t>(slot)].c_str(), slot);
    }
    return caption;
}

// In mode 2 the new caption is attached to the focused clip; in the other modes a text clip is
// made, inserted and then given the caption. Both ways end with the clip shown, selected and
// recorded as the edited one, so that later changes in the pane act on it.
void CTextClipPane::OnAdd()
{
    CStoryTimeline* timeline = m_link ? m_link->Timeline() : nullptr;
    if (!timeline || !m_link->player)
        return;
    m_link->StopPlayer();
    std::unique_ptr<CEffectHandle> caption = BuildCaption();
    if (!caption) {
        MessageBeep(0);
        return;
    }
    int onTransition = 0;
    int index = CurrentClip(&onTransition);
    const int count = timeline->GetClipCount();
    bool inserted = false;
    if (addMode == 2) {
        if (onTransition && index < 0)
            index = count - 1;
        if (index < 0 || index >= count) {
            caption.reset();
            UpdateAddButton(0);
            MessageBeep(0);
            return;
        }
        timeline->AttachText(index, std::move(caption));
        UpdateAddButton(0);
    } else {
        auto clip = std::make_unique<CTextClip>();
        clip->backgroundPath = timeline->textClipBackground;
        clip->start = 0;
        const CStoryProjectSettings* settings = m_link->Settings();
        // The project's duration, or 5000 without settings, but at least 80: a setting of 50 gives
        // 80.
        clip->length = static_cast<std::uint32_t>(std::max(settings ? settings->TextClipDuration : 5000, 80));
        caption->SetTiming(clip->length, clip->GetFrameInterval());
        if (!clip->backgroundPath.empty())
            clip->LoadBackground();
        // The place is worked out before addMode becomes 2, for which TextClipInsertIndex gives
        // -1. With clip 2 of 5 selected, mode 4 gives 3.
        index = std::clamp(TextClipInsertIndex(addMode, index, count), 0, count);
        addMode = 2;
        if (m_addCombo)
            m_addCombo->SetCurSel(2);
        UpdateAddButton(0);
        if (timeline->InsertClip(std::move(clip), index) < 0)
            return;
        timeline->AttachText(index, std::move(caption));
        inserted = true;
        if (m_link->view)
            m_link->view->ResyncScroll();
        if (m_link->player->GetSource())
            m_link->player->UpdateRange(0);
        timeline->musicRefill = 1;
    }
    if (CClip* clip = timeline->GetClip(kMainTrack, index))
        m_link->ShowAt(clip->length ? clip->start + clip->length / 2 : clip->start);
    (void)inserted;
    if (m_link->view) {
        m_link->view->SelectClip(index);
        m_link->view->EnsureVisible(index);
        // The new focus is recorded so the next timer tick does not take it for a selection by the
        // user.
        m_lastFocus = m_link->view->GetFocus();
    }
    editedClip = index;
    for (const char* name : {"Copy", "Save", "Del"})
        timeline->EnableCommand(name, true);
}

// The add button is off in just one case here: mode 2 with a focused clip that has a caption
// already, since ApplyToCaption edits that one directly.
void CTextClipPane::OnAddModeChanged()
{
    if (m_addCombo && m_addCombo->GetCurSel() >= 0)
        addMode = m_addCombo->GetCurSel();
    int enable = 1;
    if (addMode == 2) {
        CStoryTimeline* timeline = m_link ? m_link->Timeline() : nullptr;
        int onTransition = 0;
        int index = CurrentClip(&onTransition);
        if (timeline && onTransition && index < 0)
            index = timeline->GetClipCount() - 1;
        if (timeline && index >= 0 && timeline->GetClipCaption(index))
            enable = 0;
    }
    UpdateAddButton(enable);
}

// The request to disable counts only in mode 2. The button is touched when its state differs, or
// while loading regardless.
void CTextClipPane::UpdateAddButton(int enable)
{
    if (addMode != 2)
        enable = 1;
    auto* button = dynamic_cast<CGraphButton*>(layout.FindControlById(static_cast<int>(kAddButton)));
    if (!button)
        return;
    const bool now = button->State() != eButtonDisabled;
    if (now != (enable != 0) || loading == 1)
        button->Enable(enable, 1);
}

bool CTextClipPane::AddEnabled() const
{
    auto* button = dynamic_cast<CGraphButton*>(layout.FindControlById(static_cast<int>(kAddButton)));
    return button && button->State() != eButtonDisabled;
}

// Brings a clip's caption into the pane: 1 when its values are there, 0 when the clip has none.
int CTextClipPane::LoadClipCaption(int index)
{
    CStoryTimeline* timeline = m_link ? m_link->Timeline() : nullptr;
    CEffectHandle* caption = timeline && index >= 0 && index < timeline->GetClipCount() ? timeline->GetClipCaption(index)
                                                                                        : nullptr;
    if (!caption) {
        // Forgetting the clip makes a later return to it load its caption afresh.
        editedClip = -1;
        UpdateAddButton(1);
        return 0;
    }
    // Loading again would replace inputs the user may be editing.
    if (index == editedClip)
        return 1;
    editedClip = index;
    loading = 1;
    addMode = 2;
    if (m_addCombo)
        m_addCombo->SetCurSel(2);
    UpdateAddButton(0);
    EffectKindAndIndex(caption->GetEffect(), &textKind, &effectIndex);
    // The id is read back from the list, so an unknown effect becomes the first of its kind.
    effectId = TextEffectsOfKind(textKind)[static_cast<std::size_t>(effectIndex)].effectId;
    // OnKindChanged takes the kind from the combo, so it must be set before that call.
    if (m_kindCombo)
        m_kindCombo->SetCurSel(textKind);
    auto slotText = [&](int slot) {
        const char* text = caption->GetText(slot);
        return std::string(text ? text : "");
    };
    if (textKind == 0) {
        line1 = slotText(0);
    } else if (textKind == 1) {
        line1 = slotText(0);
        line2 = slotText(1);
    } else {
        for (int slot = 0; slot < kSlots; ++slot)
            cellTexts[static_cast<std::size_t>(slot)] = slotText(slot);
    }
    if (std::unique_ptr<CFontFamily> family = caption->GetFontFamily())
        SelectFontByName(family->name);
    fontStyle = caption->GetFontStyle();
    alignment = caption->GetAlignment();
    textColor = caption->GetTextColor();
    backColor = caption->GetBackColor();
    fontSize = static_cast<int>(caption->GetFontSize());
    ShowSwatches();
    ShowSize();
    ShowStyleButtons();
    // Forced, since the combo already shows this kind and an unforced call would return without
    // rebuilding the inputs. The old inputs are not read, so the loaded texts stay.
    OnKindChanged(true);
    loading = 0;
    return 1;
}
