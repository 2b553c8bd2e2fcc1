#pragma once

// Digital cameras through libgphoto2: the cameras that can be reached, the files on one, and each
// file fetched whole or deleted. A camera is named by its model and port ("Canon EOS 40D" on
// "usb:001,004"); a folder of pictures can stand for a camera with libgphoto2's "Directory Browse"
// model on a "disk:FOLDER" port. One object talks to one camera from one thread at a time.

#include <string>
#include <vector>

struct SCameraPort
{
    std::string model;
    std::string port;
};

struct SCameraFile
{
    std::string folder; // "/DCIM/100CANON"
    std::string name;   // "IMG_0001.JPG"
};

// The cameras libgphoto2 detects, then one "Directory Browse" camera for every folder that
// TAVELOR_CAMERA_FOLDERS names (":"-separated), the test camera of the README's set-up script.
std::vector<SCameraPort> DetectCameras();

// A camera's id as the device list keeps it, "model\nport", and back.
std::string CameraId(const SCameraPort& camera);
bool ParseCameraId(const std::string& id, SCameraPort* camera);

class CGPhotoCamera
{
public:
    CGPhotoCamera();
    ~CGPhotoCamera();
    CGPhotoCamera(const CGPhotoCamera&) = delete;
    CGPhotoCamera& operator=(const CGPhotoCamera&) = delete;

    // Opens the camera: true when it answers. Otherwise false with the reason in `error`; `busy`
    // tells that another program (the desktop's camera mount) holds it.
    bool Open(const SCameraPort& camera, std::string* error, bool* busy = nullptr);
    // Every file of the camera, folder by folder, depth first, in the camera's order.
    std::vector<SCameraFile> ListFiles();
    // The whole file written into the open file `fd` (empty, positioned at its start): true when it
    // came whole, as many bytes as the camera lists for it when it lists a size.
    bool GetFile(const SCameraFile& file, int fd);
    // The whole file in an anonymous file in memory, its descriptor for the caller to close; -1
    // when it did not come.
    int GetFileInMemory(const SCameraFile& file);
    // The whole file into `bytes`: true when it came.
    bool GetFile(const SCameraFile& file, std::string* bytes);
    bool DeleteFile(const SCameraFile& file);

private:
    void ListFolder(const std::string& folder, std::vector<SCameraFile>& out);

    struct Impl;
    Impl* m_impl;
};
