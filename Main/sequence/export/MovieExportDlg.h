#pragma once

// The storyboard's export (template 4101 of the language module): the disc format (DVD, VCD,
// SVCD) and TV system (NTSC, PAL) of the movie, and the file it is saved as. OK makes the movie
// from the storyboard's timeline with the progress window, into a temporary file beside the chosen
// one that takes its place only when the movie is whole; the new file joins the library and is
// shown in the file manager. Or the movie is burnt to a Video CD (or Super Video CD) with the
// recorder the burning dialog chose, from a private temporary file deleted afterwards, after the
// menu picture the authoring dialog composed when a menu was asked for; without a recorder burning
// is greyed, with the reason. The folder monitor rests while the dialog is open, so it never imports a half-written movie. UI
// thread only.

#include "Main/media/readers/VideoStandards.h"
#include "Main/ui/dialogs/BaseDialog.h"
#include "Platform/ui/controls/ComboBox.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CAuthorDlg;
class CMovieSizeProbe;
class CPlayerControlBar;
class CStoryProjectSettings;
class CStoryTimeline;

constexpr UINT IDD_MOVIE_EXPORT = 4101;

// What the export needs of the program around it; each may be empty.
struct SMovieExportHost
{
    // The views show the library again (a new movie joined it).
    std::function<void()> refreshViews;
    // Stops the folder monitor: true when it ran (and is to be started again after the export).
    std::function<bool()> stopFolderMonitor;
    std::function<void()> startFolderMonitor;
    // Shows the new file in the file manager (RevealInFileManager when empty).
    std::function<void(const std::string&)> reveal;
};

// The program sets it once at start-up.
void SetMovieExportHost(SMovieExportHost host);

struct SMusicCheck;
// Why a movie cannot play a song (texts 17521-17524); empty when it can.
std::string SongFaultText(const SMusicCheck& check);

class CExportDlg : public CBaseDialog
{
public:
    // The player (may be null) plays the timeline: it is stopped during the export and shows the
    // timeline again after it. The disc and TV system are offered as the editor's project
    // settings hold them now (SBProjSetting.cfg when null).
    CExportDlg(CWnd* parent, CStoryTimeline* timeline, CPlayerControlBar* player = nullptr,
               const CStoryProjectSettings* project = nullptr);
    ~CExportDlg() override;

    // "/" runs made one, "\" read as "/", and at most 4095 bytes.
    static std::string NormalisedPath(const std::string& typed);

    eMpegPreset DiscType() const { return m_discType; }
    eTvSystem TvSystem() const { return m_tvSystem; }
    int FileMode() const { return m_fileMode; }
    const std::string& OutputPath() const { return m_outputPath; }
    // The end code of the last export (1 done, 2 cancelled, 0 failed; -1 none ran).
    int LastResult() const { return m_lastResult; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    // While the movie is written (a close of the program, a signal's dismissal): the movie stops as
    // cancelled, and the dialog ends once it has.
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR id) override;

private:
    void ApplyModeRule(int fromRadio);
    // The expected size: measured by coding the timeline (on a thread of its own) in the chosen
    // format; "measuring" is shown meanwhile.
    void ShowEstimate();
    void ShowMegabytes(double megabytes);
    // Stops a measure still running and hands the timeline back.
    void StopProbe();
    void Browse();
    // Burn mode's OK: the burning dialog, then the movie into a temporary file, burnt.
    void BurnOK();
    bool BurnMovie(const std::string& movie);
    // Runs the export to its end; false when it could not start (the reason was shown).
    bool Export();
    void Finished(int result);
    void Say(unsigned textId, UINT icon, const std::string& argument = std::string());

    CStoryTimeline* m_timeline;
    CPlayerControlBar* m_player;
    const CStoryProjectSettings* m_project;
    std::string m_settingsPath;
    CComboBox m_discCombo;
    CComboBox m_tvCombo;
    std::string m_outputPath;
    std::string m_burnPath;
    std::string m_burnFailure; // why the last burn failed, in the recorder's words
    std::string m_saveReason;  // why the last movie file could not be written, in the system's words
    std::string m_volumeName;
    int m_driveIndex = -1; // the recorder's drive the burning dialog chose
    std::string m_recorderReason;
    // The menu's authoring dialog of the last burn with a menu; its picture is burnt.
    std::unique_ptr<CAuthorDlg> m_author;
    int m_fileMode = 1;
    int m_recorderAvailable = 0;
    bool m_withMenu = false;
    eMpegPreset m_discType = eMpegPresetVcd;
    eTvSystem m_tvSystem = eTvPal;
    int m_lastResult = -1;
    bool m_monitorStopped = false;
    bool m_writing = false; // the movie is being written
    std::unique_ptr<CMovieSizeProbe> m_probe;
    int m_probePosting = 1;        // the timeline's posting mode before the measure
    bool m_playerReleased = false; // the player let go of the timeline for a measure
    std::uint32_t m_playerPosition = 0;
};

// The export dialog over the timeline, modal: IDOK when a movie was saved, IDCANCEL otherwise.
int RunMovieExport(CWnd* parent, CStoryTimeline* timeline, CPlayerControlBar* player = nullptr,
                   const CStoryProjectSettings* project = nullptr);
