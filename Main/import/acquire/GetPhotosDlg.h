#pragma once

// The dialog in which the user prepares a camera import: the device (camera, scanner or flash
// disk), a preview of its first picture with the number of pictures, an event label, two tags for
// the imported pictures, the target folder (a dated sub-folder of the import folder), whether the
// pictures leave the device, and whether the slideshow plays them as they arrive. The acquire
// manager makes it, runs it and keeps it after OK as the holder of these settings until the import
// ends. UI thread.

#include "Main/ui/controls/GraphPicture.h"
#include "Main/ui/dialogs/BaseDialog.h"

#include <string>

constexpr UINT IDD_GET_PHOTOS = 1101;

class CAcquireManager;

class CGetPhotosDlg : public CBaseDialog
{
public:
    // offerAll: opened from the menu (every device offered), else bound to the manager's source.
    CGetPhotosDlg(CAcquireManager* manager, int offerAll, CWnd* parent);
    ~CGetPhotosDlg() override;

    // A device arrived while the dialog is open: it shows that device.
    void SelectSource();

    int DeleteItems() const { return m_deleteItems; }
    int Enjoy() const { return m_enjoy; }
    const std::string& Camera() const { return m_camera; }
    const std::string& TargetFolder() const { return m_targetFolder; }
    const std::string& UniqueLabel() const { return m_uniqueLabel; }
    const std::string& Role3Text() const { return m_role3Text; }
    const std::string& Role6Text() const { return m_role6Text; }
    int OfferAll() const { return m_offerAll; }
    int SelectedDevice() const { return m_selectedDevice; }

    // Tests and the screenshot: the device of that index chosen as the user would.
    void ChooseDevice(int index);
    void SetLabel(const char* label);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void LoadSettings();
    void SaveSettings();
    bool FillDeviceList();
    void FillDeviceCombo();
    void FillTagCombo(UINT id, int role);
    void OnDeviceChange();
    void PreviewDevice();
    void MakeUniqueLabel();
    void MakeTargetFolder(const std::string& importFolder);
    void ShowTargetPath();
    std::string ImportFolder() const;

    CAcquireManager* m_manager;
    CGraphPicture m_preview;
    std::string m_settingsPath;
    int m_offerAll;
    int m_selectedDevice = -1;
    int m_applyOnPaint = 0;
    std::string m_uniqueLabel;
    std::string m_role3Text;
    std::string m_role6Text;
    int m_deleteItems = 0;
    int m_enjoy = 0;
    std::string m_camera;
    std::string m_targetFolder;
};
