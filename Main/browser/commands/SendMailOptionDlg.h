#pragma once

// The e-mail dialog (template 1102 of the language module): the attachments' picture size and
// JPEG quality, the estimated size and sending time at a connection speed, a preview of the first
// attachment, and Send, which makes the attachment files and hands them to the desktop's mail
// program. Files it made are deleted with it unless the mail program took them. UI thread only.

#include "Main/library/items/MediaItem.h"
#include "Main/ui/dialogs/BaseDialog.h"

#include <functional>
#include <string>
#include <vector>

// The file and kind of a media (CMediaLibrary::GetMediaPathAndKind): false when it is unknown.
using MailMediaLookup = std::function<bool(MediaId id, std::string* path, int* kind)>;

class CSendMailOptionDlg : public CBaseDialog
{
public:
    // The size choice (0-3) and quality of the options; the quality is clamped to 60 ... 95.
    CSendMailOptionDlg(CWnd* parent, MailMediaLookup lookup, int sizeChoice, int quality);
    ~CSendMailOptionDlg() override;

    // 1 when the list is taken, each file once in the order first given (ids naming a file already
    // taken, by any spelling or link, are dropped; video scenes count by id, as each is its own
    // picture); 0 for none, and for more than 100 (after telling the user).
    int SetMediaIds(const std::vector<MediaId>& ids);
    int SizeChoice() const { return m_choice; }
    int Quality() const { return m_quality; }
    // The attachments as made (and whether the hand-off went).
    const std::vector<std::string>& Attachments() const { return m_files; }
    bool Sent() const { return m_sent; }
    // The folder of this dialog's copies (made with the first copy, empty before): each e-mail has
    // its own, so that the same pictures sent again keep their names. It goes with the dialog
    // unless the mail program took the files; then a later e-mail removes it once a day old.
    const std::string& MailFolder() const { return m_folder; }
    // Removes the e-mail folders under the base (the temporary folder when empty) older than the
    // age; answers how many went.
    static int RemoveOldMailFolders(const std::string& base, int maxAgeHours);
    // Makes the attachment files of the list (with the note about video scenes when asked).
    void BuildCopies(bool note);
    // The texts of the estimate: kilobytes, and the time at the chosen speed.
    int EstimatedKilobytes() const { return m_kilobytes; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void UpdateEstimate(bool recompute);
    void DeleteMadeFiles();
    void EnableQuality();

    MailMediaLookup m_lookup;
    int m_choice;
    int m_quality;
    bool m_stale = true;
    bool m_sent = false;
    int m_kilobytes = 0;
    std::vector<MediaId> m_ids;
    std::vector<std::string> m_files;
    std::vector<std::string> m_made;
    std::string m_folder;
};
